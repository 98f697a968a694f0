#include "commands/watch/watch.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/watch/screen.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "utils/colors.h"

namespace kx::watch {

namespace {

// Sleeps in steps of a day so that even the largest interval the command
// line accepts waits instead of overflowing the clock into no pause at all.
void sleep_seconds(std::uint64_t seconds) {
    constexpr std::uint64_t DAY = 86400;
    while (seconds > 0) {
        const std::uint64_t step = std::min(seconds, DAY);
        std::this_thread::sleep_for(std::chrono::seconds(step));
        seconds -= step;
    }
}

}  // namespace

Status run(const std::vector<std::string>& command, std::uint64_t interval, bool no_diff) {
    if (command.empty()) return fail("command cannot be empty");

    // Whatever the loop is doing, Ctrl-C ends the whole process: there is
    // nothing to tidy up, and the screen is left as it is.
    auto handler = sig::CtrlCHandler::install([] { sig::exit_now(0); });
    if (!handler) return fail(std::move(handler.error()).context("setting Ctrl+C handler"));

    colors::Colors out;
    Screens screens(ScreenSettings{
        .interval = interval, .command = command, .no_diff = no_diff, .escapes = out.escapes_on()});
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    const proc::Command program(command.front(), arguments);

    for (;;) {
        auto result = proc::run_captured(program, proc::Input::Null);
        if (!result)
            return fail(std::move(result.error())
                            .context(fmt::format("running {} {}", command.front(), fmt::join(arguments, " "))));
        // A screen that cannot be written is simply missed and the next run
        // tries again, unless nobody reads any more (`kestrix watch … | head`
        // after head quit): then rerunning the command would only repeat its
        // effects unseen, so the watch ends quietly.
        const bool written = out.write(screens.next(result->out, result->err)).has_value();
        (void)out.flush();
        if (!written && term_query::reader_gone(1)) return {};
        sleep_seconds(interval);
    }
}

}  // namespace kx::watch
