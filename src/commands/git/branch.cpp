/*
 * Finds the branch that git sync works on by running git through a Capture function and parsing
 * its answers. The current branch takes one command. The default branch tries ls-remote, then
 * symbolic-ref, then remote show: a try that cannot start or prints invalid UTF-8 ends the search,
 * a non-zero exit or an answer naming no branch moves on, and the last try's failure is final.
 * Each public entry wraps every error in one context message.
 */
#include "commands/git/branch.h"

#include <fmt/format.h>

#include "term/sanitize.h"
#include "utils/lines.h"
#include "utils/utf8.h"

namespace kx::git {

namespace {

constexpr std::string_view LOCAL_HEADS = "refs/heads/";
constexpr std::string_view ORIGIN_REFS = "refs/remotes/origin/";
constexpr std::string_view HEAD_BRANCH = "HEAD branch:";
constexpr std::string_view UNKNOWN_HEAD = "(unknown)";

constexpr const char* CURRENT_CONTEXT = "Could not determine current branch. Are you in a git repository?";
constexpr const char* DEFAULT_CONTEXT = "Could not determine default branch. Are you in a git repository?";
constexpr const char* NO_DEFAULT = "Could not determine default branch";

// The second white-space separated word of a line, if any.
std::optional<std::string_view> second_word(std::string_view line) {
    // The line is trimmed first so that leading white space is not taken for the first word.
    line = lines::trim_start(line);
    const auto first = lines::first_word(line);
    line.remove_prefix(first.size());
    const auto second = lines::first_word(line);
    if (second.empty()) return std::nullopt;
    return second;
}

// One try of the default-branch search: the branch, nothing to go on to the
// next try, or an error that ends the search.
using Try = Result<std::optional<std::string>>;

Try ask(const Capture& capture, proc::Command cmd, const char* start_error,
        std::optional<std::string> (*parse)(std::string_view)) {
    // Only a successful exit's output is parsed; a non-zero exit gives an empty optional, so the
    // caller goes on to its next try instead of failing.
    auto out = capture(cmd);
    if (!out) return fail(std::move(out.error()).context(start_error));
    if (!out->status.success()) return std::optional<std::string>{};
    auto text = utf8::decode(out->out);
    if (!text) return fail(std::move(text.error()));
    return parse(*text);
}

Result<std::string> find_default_branch(const Capture& capture) {
    auto ls_remote = ask(capture, proc::Command("git", {"ls-remote", "--symref", "origin", "HEAD"}),
                         "Failed to run git ls-remote", branch_from_ls_remote);
    if (!ls_remote) return fail(std::move(ls_remote.error()));
    // A found branch ends the search; an empty optional falls through to the next command.
    if (*ls_remote) return std::move(**ls_remote);

    auto symbolic = ask(capture, proc::Command("git", {"symbolic-ref", "refs/remotes/origin/HEAD"}),
                        "Failed to run git symbolic-ref", branch_from_symbolic_ref);
    if (!symbolic) return fail(std::move(symbolic.error()));
    if (*symbolic) return std::move(**symbolic);

    auto out = capture(proc::Command("git", {"remote", "show", "origin"}));
    if (!out) return fail(std::move(out.error()).context("Failed to run git remote show"));
    // The last try has no next one, so both a non-zero exit and an answer without a branch become
    // the final error here.
    if (!out->status.success()) return fail(NO_DEFAULT);
    auto text = utf8::decode(out->out);
    if (!text) return fail(std::move(text.error()));
    if (auto branch = branch_from_remote_show(*text)) return std::move(*branch);
    return fail(NO_DEFAULT);
}

Result<std::string> find_current_branch(const Capture& capture) {
    auto out = capture(proc::Command("git", {"branch", "--show-current"}));
    if (!out) return fail(std::move(out.error()).context("Failed to run git branch --show-current"));
    if (!out->status.success()) return fail("Could not determine current branch");
    auto text = utf8::decode(out->out);
    if (!text) return fail(std::move(text.error()));
    const auto branch = lines::trim(*text);
    // Empty output after trimming is the case that is reported as a detached HEAD.
    if (branch.empty()) return fail("Not on a branch (detached HEAD)");
    return std::string(branch);
}

}  // namespace

Capture system_capture() {
    // Input comes from the null device, so a git that reads standard input gets end of file rather
    // than the terminal.
    return [](const proc::Command& cmd) { return proc::run_captured(cmd, proc::Input::Null); };
}

std::optional<std::string> branch_from_ls_remote(std::string_view text) {
    for (const auto line : lines::split(text)) {
        // For example, "ref: refs/heads/main\tHEAD" gives "main"; a HEAD line whose ref lies
        // outside refs/heads/ is skipped, and the next line is tried.
        if (!line.starts_with("ref:") || line.find("HEAD") == std::string_view::npos) continue;
        const auto ref = second_word(line);
        if (ref && ref->starts_with(LOCAL_HEADS)) return std::string(ref->substr(LOCAL_HEADS.size()));
    }
    return std::nullopt;
}

std::optional<std::string> branch_from_symbolic_ref(std::string_view text) {
    const auto ref = lines::trim(text);
    // For example, "refs/remotes/origin/main\n" trims to a ref that gives "main"; any other ref
    // names no branch.
    if (!ref.starts_with(ORIGIN_REFS)) return std::nullopt;
    return std::string(ref.substr(ORIGIN_REFS.size()));
}

std::optional<std::string> branch_from_remote_show(std::string_view text) {
    for (const auto line : lines::split(text)) {
        const auto trimmed = lines::trim(line);
        // Only the first "HEAD branch:" line decides; an empty or unknown value returns nothing
        // rather than searching further.
        if (!trimmed.starts_with(HEAD_BRANCH)) continue;
        const auto branch = lines::trim(trimmed.substr(HEAD_BRANCH.size()));
        // git's words for "the remote did not say", not a branch.
        if (branch.empty() || branch == UNKNOWN_HEAD) return std::nullopt;
        return std::string(branch);
    }
    return std::nullopt;
}

Status check_branch_name(std::string_view branch) {
    // Only a leading '-' is refused; an empty name passes this check.
    if (!branch.starts_with('-')) return {};
    return fail(fmt::format("Refusing the branch name '{}' that git reported: a name starting with '-' would be "
                            "taken for an option",
                            term::sanitize_line(branch)));
}

Result<std::string> current_branch(const Capture& capture) {
    return find_current_branch(capture).context(CURRENT_CONTEXT);
}

Result<std::string> default_branch(const Capture& capture) {
    return find_default_branch(capture).context(DEFAULT_CONTEXT);
}

}  // namespace kx::git
