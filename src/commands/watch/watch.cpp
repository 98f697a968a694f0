#include "commands/watch/watch.h"

#include <algorithm>
#include <chrono>
#include <csignal>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/watch/screen.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/stoppable.h"
#include "platform/terminal.h"
#include "utils/colors.h"

namespace kx::watch {

namespace {

// Screens go out in pieces of this size so that Ctrl-C also cuts a long
// screen short.
constexpr std::size_t WRITE_PIECE = 64 * 1024;
// How long a command that died of SIGINT waits for ours (see run): our
// Ctrl-C thread may need a while to be scheduled on a loaded machine.
constexpr std::chrono::milliseconds INTERRUPT_GRACE{3000};
// What Ctrl-C leaves on a terminal: a screen cut mid-way may have left the
// colour on, and the command's own output may have hidden the cursor.
constexpr std::string_view FINAL_RESET = "\x1b[0m\x1b[?25h";

// Writes the screen unless a stop is requested first; false when a write
// failed (or the stop cut it short).
bool write_screen(colors::Colors& out, std::string_view bytes, const proc::StopRequest& stop) {
    for (std::size_t at = 0; at < bytes.size(); at += WRITE_PIECE) {
        if (stop.requested() || !out.write(bytes.substr(at, WRITE_PIECE))) return false;
    }
    return true;
}

}  // namespace

Status run(const std::vector<std::string>& command, std::uint64_t interval, bool no_diff) {
    if (command.empty()) return fail("command cannot be empty");
    // Run with standard output closed, no screen can ever be seen, and
    // rerunning the command would only repeat its effects unseen.
    if (!term_query::is_open(1)) return {};

    // Ctrl-C only asks the loop to stop: the loop ends the command it is
    // running (the terminal's Ctrl-C reaches the command too, a SIGINT sent
    // to us alone does not), starts no other and writes no further screen.
    auto stop = proc::StopRequest::create();
    if (!stop) return fail(std::move(stop.error()).context("setting Ctrl+C handler"));
    proc::StopRequest& stopping = **stop;
    auto handler = sig::CtrlCHandler::install([&stopping] { stopping.request(); });
    if (!handler) return fail(std::move(handler.error()).context("setting Ctrl+C handler"));

    colors::Colors out;
    Screens screens(ScreenSettings{
        .interval = interval, .command = command, .no_diff = no_diff, .escapes = out.escapes_on()});
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    const proc::Command program(command.front(), arguments);
    // The largest interval the command line accepts, in milliseconds,
    // without overflow: longer than anyone waits.
    const auto pause = std::chrono::milliseconds(std::min<std::uint64_t>(interval, UINT64_C(1) << 40) * 1000);

    for (;;) {
        auto result = proc::run_captured_until(program, proc::Input::Null, stopping);
        if (!result)
            return fail(std::move(result.error())
                            .context(fmt::format("running {} {}", command.front(), fmt::join(arguments, " "))));
        if (!*result) break;
        // The terminal's Ctrl-C reaches the command and us at once, and
        // the command may be seen to end first: before anything else is
        // shown or run, give our own Ctrl-C the moment it needs to arrive.
        const proc::ExitStatus& status = (*result)->status;
        const bool interrupted = (status.kind == proc::ExitStatus::Kind::Signaled && status.signal == SIGINT) ||
                                 (status.kind == proc::ExitStatus::Kind::Exited && status.code == 128 + SIGINT);
        if (interrupted && stopping.wait_for(INTERRUPT_GRACE)) break;
        const std::string& bytes = screens.next((*result)->out, (*result)->err);
        // A screen that cannot be written is simply missed and the next run
        // tries again, unless nobody reads any more (`kestrix watch … | head`
        // after head quit): then the watch ends quietly.
        const bool written = write_screen(out, bytes, stopping);
        (void)out.flush();
        if (stopping.requested()) break;
        if (!written && term_query::reader_gone(1)) return {};
        if (stopping.wait_for(pause)) break;
    }

    if (term_query::stdout_is_terminal()) {
        (void)out.write(FINAL_RESET);
        (void)out.flush();
    }
    sig::exit_now(0);
}

}  // namespace kx::watch
