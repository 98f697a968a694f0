/*
 * Turns pattern texts into shared compiled expressions, runs the pod listing under a deadline, and
 * turns its outcome into matched pods or one of three messages; it also filters log lines for
 * --err-only. find_matching_pods_with calls run_listing, then checks the exit status, then calls
 * match_pod_listing, which keeps each pod with the index of the first pattern that matches its
 * name. Nothing is kept between calls: should_show_line carries its traceback state only through
 * the caller's variable.
 */
#include "commands/kube/track/discovery.h"

#include <utility>

#include <fmt/format.h>

#include "commands/kube/track/kubectl.h"
#include "commands/kube/track/text.h"
#include "term/sanitize.h"
#include "utils/lines.h"
#include "utils/utf8.h"

namespace kx::kube::track {

namespace {

// Used instead of the closing full stop when the error output holds any one of the sign-in
// markers.
constexpr std::string_view SIGN_IN_HINT =
    " Authenticate to your cluster first (e.g. open the login URL in a browser or run your auth command), "
    "then run track again.";
// Texts of the client's error output that mean it is waiting for a sign-in.
constexpr std::string_view SIGN_IN_MARKERS[] = {
    "could not open the browser",
    "Please visit the following URL",
    "authenticate",
};

// The error output appended to a listing failure, or nothing when it holds
// only white space.
// The client's words reach the terminal, so they may colour the message but
// never drive the terminal.
std::string stderr_detail(std::string_view text) {
    // Error output made only of spaces or line ends adds no empty "kubectl stderr" block, so the
    // message ends with the hint or the full stop.
    if (lines::trim(text).empty()) return {};
    return fmt::format("\n\nkubectl stderr:\n{}", term::sanitize_colored(text));
}

}  // namespace

std::string pod_key(std::string_view namespace_, std::string_view name) {
    return fmt::format("{}/{}", namespace_, name);
}

PodPattern pod_pattern_regex(std::string_view pattern) {
    RE2::Options options;
    // A failed compile is expected for literal texts such as "web-[1", so RE2 is kept from logging
    // it.
    options.set_log_errors(false);
    auto exact = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (exact->ok()) return exact;

    // Not a valid expression: take the text literally, ignoring case.
    options.set_case_sensitive(false);
    // QuoteMeta escapes the special characters, so "web-[1" becomes a pattern that matches exactly
    // that text, with only case relaxed.
    const std::string literal = RE2::QuoteMeta(re2::StringPiece(pattern.data(), pattern.size()));
    auto fallback = std::make_shared<const RE2>(literal, options);
    if (!fallback->ok()) panic("escaped pattern must be valid");
    return fallback;
}

PodPatterns compile_patterns(const std::vector<std::string>& patterns) {
    PodPatterns compiled;
    compiled.reserve(patterns.size());
    for (const auto& p : patterns) compiled.push_back(pod_pattern_regex(p));
    return compiled;
}

long first_matching_pattern(const PodPatterns& patterns, std::string_view pod_name) {
    const re2::StringPiece name(pod_name.data(), pod_name.size());
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (RE2::PartialMatch(name, *patterns[i])) return static_cast<long>(i);
    return -1;
}

Result<std::vector<PodInfo>> match_pod_listing(std::string_view listing, const PodPatterns& patterns) {
    // The whole listing is checked before any line is read, so one bad byte fails the listing
    // rather than dropping a line; the decoded copy is discarded and the original bytes are split.
    if (auto decoded = utf8::decode(listing); !decoded) return fail(std::move(decoded.error()));
    std::vector<PodInfo> pods;
    for (const std::string_view raw : lines::split(listing)) {
        const std::string_view line = lines::trim(raw);
        if (line.empty()) continue;
        const auto words = lines::split_words(line);
        // With the listing's custom columns, words[0] is the namespace and words[1] the pod name;
        // a line with one word holds no pod name.
        if (words.size() < 2) continue;
        const long index = first_matching_pattern(patterns, words[1]);
        if (index < 0) continue;
        pods.push_back(PodInfo{std::string(words[0]), std::string(words[1]), static_cast<std::size_t>(index)});
    }
    return pods;
}

std::string listing_failed_message(std::string_view stderr_bytes) {
    const std::string decoded = utf8::decode_lossy(stderr_bytes);
    bool asks_sign_in = false;
    // The markers are searched case-sensitively in the lossily decoded text; any one of them is
    // enough.
    for (auto marker : SIGN_IN_MARKERS) asks_sign_in = asks_sign_in || decoded.find(marker) != std::string::npos;
    return fmt::format("kubectl get pods failed{}{}", asks_sign_in ? SIGN_IN_HINT : std::string_view("."),
                       stderr_detail(decoded));
}

std::string listing_timed_out_message(long seconds, const std::string* stderr_bytes, std::string_view command) {
    // What the client said before it was stopped is often the sign-in URL
    // the user needs, so a bad byte in it costs a replacement character only.
    const std::string detail = stderr_bytes ? stderr_detail(utf8::decode_lossy(*stderr_bytes)) : std::string();
    return fmt::format(
        "kubectl get pods timed out ({}s). If your cluster requires authentication, run your auth command first "
        "(e.g. open the login URL in a browser or run the token command), then run {} again.{}",
        seconds, command, detail);
}

Result<proc::TimedOutput> run_listing(const proc::Command& listing, const ListingTimings& timings,
                                      std::string_view command) {
    // Passes the deadline, how long output is still read after a kill, and how long it is read
    // after the client exits.
    auto ran = proc::run_captured_until(listing, {timings.deadline, timings.output_after_kill,
                                                   timings.output_after_exit});
    if (!ran) return fail(std::move(ran.error()).context("Failed to run kubectl get pods"));
    // A missing status means the client was killed at the deadline rather than exiting; the
    // deadline is reported in whole seconds, truncated, so 15000 ms gives "15s" and 1500 ms gives
    // "1s".
    if (!ran->status) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timings.deadline).count();
        return fail(listing_timed_out_message(static_cast<long>(seconds), &ran->err, command));
    }
    return ran;
}

Result<std::vector<PodInfo>> find_matching_pods(const PodPatterns& patterns) {
    return find_matching_pods_with(kubectl::list_pods_with_timeout(), patterns, ListingTimings{});
}

Result<std::vector<PodInfo>> find_matching_pods_with(const proc::Command& listing, const PodPatterns& patterns,
                                                     const ListingTimings& timings) {
    auto ran = run_listing(listing, timings, "track");
    if (!ran) return fail(std::move(ran.error()));
    // run_listing returns only outputs that have a status, so the exit code can be read here
    // directly.
    if (!ran->status->success()) return fail(listing_failed_message(ran->err));
    return match_pod_listing(ran->out, patterns);
}

namespace {

bool contains_keyword(std::string_view line) {
    // Upper-casing first lets the keywords match in any case, such as "warning:" or "Error"; they
    // also match inside words, as in "ERRORS".
    const std::string upper = text::to_upper(line);
    for (std::string_view word : {"WARNING", "ERROR", "CRITICAL", "FATAL"})
        if (upper.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

bool should_show_line(std::string_view line, bool& in_traceback) {
    // The header is shown and opens a traceback, even when an earlier traceback was still open.
    if (line.find("Traceback (most recent call last)") != std::string_view::npos) {
        in_traceback = true;
        return true;
    }
    if (in_traceback) {
        in_traceback = false;
        // Lines "Traceback…", "  File x", "ValueError" are all shown: the flag stays set after the
        // indented frame and is cleared by the unindented third line. An empty line clears the
        // flag and goes to the keyword check.
        if (!line.empty()) {
            // Frame lines are indented; the first line that is not is the
            // exception itself, the traceback's last line.
            in_traceback = line.front() == ' ' || line.front() == '\t';
            return true;
        }
    }
    return contains_keyword(line);
}

}  // namespace kx::kube::track
