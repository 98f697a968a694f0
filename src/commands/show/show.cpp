#include "commands/show/show.h"

#include "commands/show/line_filter.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "term/sanitize.h"
#include "term/utf8.h"
#include "utils/project.h"
#include "utils/tool_commands.h"
#include "utils/utf8.h"

namespace kx::show {

namespace {

// Whether the line holds anything but printable ASCII, the only text that
// cannot move the cursor or reach the terminal as a control.
bool needs_sanitizing(std::string_view line) {
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) return true;
    }
    return false;
}

}  // namespace

std::string filter_listing(std::string_view listing, const std::vector<std::string>& patterns) {
    const auto found = lines_matching(listing, patterns);
    std::size_t size = 0;
    for (std::string_view line : found) size += line.size() + 1;
    std::string out;
    out.reserve(size);
    for (std::string_view line : found) {
        // The tool's colours pass; every other control from its text is dropped.
        if (needs_sanitizing(line)) {
            out += term::sanitize_colored(line);
        } else {
            out.append(line);
        }
        out.push_back('\n');
    }
    return out;
}

Status run(const std::vector<std::string>& patterns) {
    auto type = project::require_project();
    if (!type) return fail(std::move(type.error()));
    const auto tool = tools::list_for_show(*type);

    if (patterns.empty()) {
        auto status = proc::run_foreground(tool.command).context("Failed to run " + tool.label);
        if (!status) return fail(std::move(status.error()));
        sig::exit_now(status->kind == proc::ExitStatus::Kind::Exited ? status->code : 1);
    }

    auto output = tools::run(tools::system_runner(), tool);
    if (!output) return fail(std::move(output.error()));
    if (!output->status.success()) return fail(tools::failed(tool));
    if (!term::is_ascii(output->out)) {
        if (auto text = utf8::decode(output->out); !text) return fail(std::move(text.error()));
    }

    auto written = streams::write_all(1, filter_listing(output->out, patterns));
    if (!written) return fail(std::move(written.error()).context("Failed to write to standard output"));
    return {};  // also when the reader has gone: a closed pipe ends the listing quietly
}

}  // namespace kx::show
