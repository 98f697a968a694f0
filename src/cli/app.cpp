/*
 * Turns the argument vector into a typed Commands record and handles the cases where the parser
 * stops instead. parse is pure: it returns the stop as a ParseExit whose text is rendered with the
 * caller's colour choice. parse_or_exit prints that text to the stream the stop names and ends the
 * process. Successful matches go through to_commands, which picks the record from the first two
 * words of the matched command path. print_stdout and write_all report failed writes as errors,
 * except that a closed reader (EPIPE) counts as success.
 */
#include "cli/app.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "cli/grammar.h"
#include "platform/terminal.h"

namespace kx::cli {

namespace {

// path.at(0) throws on an empty path, so both callers check for an empty path first. For example,
// the path {"kube", "track"} yields KubeTrack with its patterns, err_only and simple fields; any
// path matching no branch ends in panic.
Commands to_commands(const Matches& m) {
    const std::string& top = m.path.at(0);
    const std::string sub = m.path.size() > 1 ? m.path[1] : "";
    if (top == "update")
        return Update{m.list("packages"), m.flag("dry_run"), m.flag("auto_select"), m.flag("verbose")};
    if (top == "setup") return Setup{m.flag("frozen"), m.flag("rm"), m.flag("dry_run")};
    if (top == "show") return Show{m.list("patterns")};
    if (top == "git" && sub == "sync") return Git{GitSync{m.flag("current"), m.flag("dry_run")}};
    if (top == "kube" && sub == "kmg") return Kube{KubeKmg{m.list("patterns")}};
    if (top == "kube" && sub == "track")
        return Kube{KubeTrack{m.list("patterns"), m.flag("err_only"), m.flag("simple")}};
    if (top == "docker" && sub == "build")
        return Docker{DockerBuild{m.value("dockerfile"), m.value("tag"), m.flag("no_cache"), m.value("context")}};
    if (top == "version") return Version{};
    if (top == "watch") {
        auto interval = m.number("interval");
        // A parsed watch without an interval is an internal fault, not a user error, so it panics
        // instead of reporting a usage message.
        if (!interval) panic("watch parsed without an interval");
        return Watch{*interval, m.flag("no_diff"), m.list("command")};
    }
    if (top == "self" && sub == "update") return SelfCmd{SelfUpdate{}};
    panic("parsed command has no record: " + top + " " + sub);
}

// Colour only for a terminal, and not when the user turned it off.
bool color_for(int fd) {
    // NO_COLOR turns colour off only when it is non-empty, so NO_COLOR= keeps colour. An unset
    // TERM counts as not "dumb", so colour stays on.
    if (!term_query::is_terminal(fd)) return false;
    const auto no_color = env::get("NO_COLOR");
    if (no_color && !no_color->empty()) return false;
    return env::get("TERM").value_or("") != "dumb";
}

Status write_all(std::FILE* stream, const std::string& text) {
    // errno is cleared first, so a short write that sets no errno reports EIO instead of a stale
    // value.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // The flush is checked as well, because buffered text can fail only when it is pushed out.
    if (!written || std::fflush(stream) != 0) return fail(Error::from_errno(errno ? errno : EIO));
    return {};
}

}  // namespace

ParseOutcome parse(const std::vector<std::string>& argv, bool color) {
    auto result = parse_command_line(kestrix_app(), argv);
    if (auto* stop = std::get_if<Stop>(&result))
        return ParseExit{stop->status, stop->text.render(color), stop->to_stderr};
    const auto& matches = std::get<Matches>(result);
    if (matches.path.empty()) return std::optional<Commands>{};
    return std::optional<Commands>{to_commands(matches)};
}

Result<std::optional<Commands>> parse_or_exit(const std::vector<std::string>& argv) {
    auto result = parse_command_line(kestrix_app(), argv);
    if (auto* stop = std::get_if<Stop>(&result)) {
        // to_stderr separates help (standard output, status 0) from a usage error (standard error,
        // status 2).
        if (!stop->to_stderr) {
            // Help asked for: a failed write is the command's failure.
            if (auto printed = print_stdout(stop->text.render(color_for(1)), "Failed to print help"); !printed)
                return fail(std::move(printed.error()));
        } else {
            // A usage error already fails; its status tells even when the
            // message cannot be written.
            (void)write_all(stderr, stop->text.render(color_for(2)));
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(stop->status);
    }
    const auto& matches = std::get<Matches>(result);
    if (matches.path.empty()) return std::optional<Commands>{};
    return std::optional<Commands>{to_commands(matches)};
}

Status print_stdout(const std::string& text, const char* what) {
    auto written = write_all(stdout, text);
    if (written) return {};
    // The reader has gone (`| head -c0`): nobody is left to tell.
    if (written.error().message() == Error::from_errno(EPIPE).message()) return {};
    // Any other failure becomes "<what>: <system message>", for example "Failed to print help: No
    // space left on device".
    return fail(fmt::format("{}: {}", what, written.error().message()));
}

Status print_top_help() {
    return print_stdout(root_help(kestrix_app(), "kestrix").render(color_for(1)), "Failed to print help");
}

}  // namespace kx::cli
