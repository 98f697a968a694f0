/*
 * Runs the track command. It compiles the patterns and lists the matching pods once under a
 * spinner. Patterns with no match are reported on standard error. The pods then go to simple
 * follow mode or the full-screen tracker. unmatched_warnings builds that warning text from each
 * pod's pattern_index.
 */
#include "commands/kube/track/track.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "commands/kube/track/simple.h"
#include "commands/kube/track/tui/mod.h"
#include "platform/streams.h"
#include "platform/terminal.h"
#include "utils/colors.h"
#include "utils/spinner.h"

namespace kx::kube::track {

namespace {

// Long enough to read a warning before the tracker takes the screen.
constexpr std::chrono::seconds WARNING_PAUSE{2};

}  // namespace

std::string unmatched_warnings(const std::vector<std::string>& patterns, const std::vector<PodInfo>& pods,
                               bool terminal) {
    // Each pod marks the pattern that found it, and an index past the list is ignored. Example:
    // patterns a, b, c with pods of index 0 and 2 only gives one warning, for b.
    std::vector<bool> matched(patterns.size(), false);
    for (const auto& pod : pods)
        if (pod.pattern_index < matched.size()) matched[pod.pattern_index] = true;
    std::string text;
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        if (matched[k]) continue;
        if (terminal)
            text += fmt::format("\n\x1b[93m\x1b[1m⚠  No pods found matching pattern: \"{}\"\x1b[0m\n\n", patterns[k]);
        else
            text += fmt::format("\nNo pods found matching pattern: \"{}\"\n\n", patterns[k]);
    }
    return text;
}

Status run(const std::vector<std::string>& patterns, bool err_only, bool simple) {
    PodPatterns compiled = compile_patterns(patterns);

    auto spinner = spinner::create_spinner("Finding pods...");
    auto found = find_matching_pods(compiled);
    // The spinner is stopped before the discovery error is returned.
    if (!found) {
        if (spinner) spinner->stop();
        return fail(std::move(found.error()));
    }
    if (spinner) {
        spinner->clear();
        colors::print_success_message_replace_line("Found pods");
    }

    const std::string warnings = unmatched_warnings(patterns, *found, term_query::stdout_is_terminal());
    // The run goes on whatever this write returns.
    if (!warnings.empty()) (void)streams::write_all(2, warnings);
    // Nothing matched at all: success right after the warnings, with nothing to follow.
    if (found->empty()) return {};

    if (simple) return simple::run(std::move(*found), std::move(compiled), err_only);
    // Simple mode has already returned above, so only the full-screen tracker waits, before it
    // takes the screen.
    if (!warnings.empty()) std::this_thread::sleep_for(WARNING_PAUSE);
    return tui::run(std::move(*found), std::move(compiled), err_only);
}

}  // namespace kx::kube::track
