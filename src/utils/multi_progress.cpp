/*
 * Builds progress displays, orders version texts and runs the work behind the templates in
 * multi_progress.h. read_number and version_numbers turn a version text into a list of numbers;
 * version_change compares those lists, and bump_message uses the result to colour the new version.
 * The detail functions add one spinner per package, then finish each line with "Failed" or an
 * old-to-new message. run_sectioned_jobs lays out every header, spinner and rule first, then
 * starts one worker per spinner line. It joins every started worker before it panics on a start
 * failure or a thrown job.
 */
#include "utils/multi_progress.h"

#include <atomic>
#include <system_error>

#include <fmt/format.h>

namespace kx::multi_progress {

ProgressDisplay multi_progress_on(console::Stream& stream) {
    return ProgressDisplay(stream, DisplayOptions{.visible = stream.is_terminal()});
}

ProgressDisplay multi_progress_stderr() { return multi_progress_on(console::standard_error()); }

namespace {

// An unsigned decimal number: an optional "+", then digits only, no overflow.
std::optional<unsigned long long> read_number(std::string_view piece) {
    // A leading "+" is accepted, but "+" alone leaves an empty piece and reads as no number.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    unsigned long long value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned digit = static_cast<unsigned>(c - '0');
        // This checks for overflow before multiplying: value*10+digit exceeds the maximum exactly
        // when value > (max-digit)/10. With digit 5 the limit is 1844674407370955161, and that
        // value times 10 plus 5 is exactly 18446744073709551615.
        if (value > (~0ULL - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<unsigned long long> version_numbers(std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    std::vector<unsigned long long> numbers;
    for (size_t start = 0;;) {
        size_t dot = text.find('.', start);
        // When dot is npos, npos as the length takes the rest of the text.
        std::string_view piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // For example, "v1.2.3-rc1" yields pieces "1", "2" and "3-rc1" cut to "3", giving [1,2,3].
        // "1.x.5" drops "x", giving [1,5]. "?" yields no numbers at all.
        piece = piece.substr(0, piece.find('-'));
        if (auto n = read_number(piece)) numbers.push_back(*n);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return numbers;
}

std::string with_v(std::string version) {
    // "?" marks an unknown version and is left without a "v".
    if (version == "?" || version.starts_with('v')) return version;
    return "v" + version;
}

}  // namespace

std::strong_ordering version_change(std::string_view old_version, std::string_view new_version) {
    // Lexicographic order of the number lists is exactly "element by
    // element, a proper prefix being lower".
    return version_numbers(old_version) <=> version_numbers(new_version);
}

std::string bump_message(std::string old_version, std::string new_version, bool colored) {
    old_version = with_v(std::move(old_version));
    new_version = with_v(std::move(new_version));
    if (!colored) return fmt::format("bumped from {} -> {}", old_version, new_version);
    // The strings compared here already carry an added "v", which is harmless because
    // version_numbers strips leading "v"s.
    auto order = version_change(old_version, new_version);
    // An old version that is lower means the version went up (green); equal is dim; higher is red.
    const char* color = order < 0 ? "\x1b[32m" : order == 0 ? "\x1b[2m" : "\x1b[31m";
    return fmt::format("bumped from {}{}{} -> {}{}{}", "\x1b[33m", old_version, "\x1b[0m", color, new_version,
                       "\x1b[0m");
}

namespace detail {

std::vector<ProgressLine> add_package_lines(ProgressDisplay& display, const std::vector<std::string>& names) {
    bool colored = display.stream_is_terminal();
    std::vector<ProgressLine> lines;
    lines.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // Uncoloured names {"a","b"} give the prefixes "[1/2] [a] " and "[2/2] [b] ".
        std::string prefix = colored ? fmt::format("[{}/{}] {}[{}]{} ", i + 1, names.size(), "\x1b[32m", names[i],
                                                   "\x1b[0m")
                                     : fmt::format("[{}/{}] [{}] ", i + 1, names.size(), names[i]);
        lines.push_back(display.add(LineStyle::PrefixedSpinner, std::move(prefix), " Updating..."));
        lines.back().enable_steady_tick();
    }
    return lines;
}

void finish_failed(std::vector<ProgressLine>& lines, bool colored) {
    for (auto& line : lines) line.finish_with_message(colored ? "\x1b[31mFailed\x1b[0m" : "Failed");
}

void finish_with_versions(std::vector<ProgressLine>& lines, const std::vector<std::string>& names,
                          const VersionsBefore& before, project::ProjectType type, const VersionReader& read,
                          bool colored) {
    for (size_t i = 0; i < names.size(); ++i) {
        std::string old_version = "?";
        // A name missing from before, or mapped to no version, shows "?".
        if (auto it = before.find(names[i]); it != before.end() && it->second) old_version = *it->second;
        std::string new_version = "?";
        // Both a read error and a successful read with no version leave "?". lines[i] must be the
        // line made for names[i], in the order add_package_lines returns them.
        if (auto now = read(type, names[i]); now && *now) new_version = **now;
        lines[i].finish_with_message(bump_message(std::move(old_version), std::move(new_version), colored));
    }
}

}  // namespace detail

// This is the default ThreadStarter; std::thread's constructor throws std::system_error when a
// thread cannot be started.
std::thread start_thread(std::function<void()> body) { return std::thread(std::move(body)); }

void run_sectioned_jobs(ProgressDisplay& display, const std::vector<SectionLabels>& sections, bool color,
                        const std::function<std::string(size_t)>& run_item, const ThreadStarter& start) {
    std::vector<ProgressLine> lines;
    for (size_t s = 0; s < sections.size(); ++s) {
        // Headers are Text lines finished at once, so they show as fixed text, not spinners.
        display.add(LineStyle::Text).finish_with_message(sections[s].header);
        const auto& labels = sections[s].labels;
        for (size_t j = 0; j < labels.size(); ++j) {
            std::string label = color ? fmt::format("{}[{}]{}: ", "\x1b[36m\x1b[1m", labels[j], "\x1b[0m")
                                      : fmt::format("[{}]: ", labels[j]);
            // Only spinner lines are kept in lines, so index k is the k-th item counted across all
            // sections, which is the index run_item receives.
            lines.push_back(
                display.add(LineStyle::PrefixedSpinner, fmt::format("[{}/{}] {}", j + 1, labels.size(), label)));
            lines.back().enable_steady_tick();
        }
        // The rule goes only between sections, never after the last one.
        if (s + 1 < sections.size()) {
            std::string rule;
            for (int i = 0; i < 40; ++i) rule += "─";
            display.add(LineStyle::Text).finish_with_message(std::move(rule));
        }
    }

    // Each worker touches only its own line and its own slot of the results;
    // the flags record a job that threw, to be reported once all have ended.
    std::unique_ptr<std::atomic<bool>[]> died(new std::atomic<bool>[lines.size()]);
    std::vector<std::thread> workers;
    workers.reserve(lines.size());
    bool spawn_failed = false;
    for (size_t k = 0; k < lines.size(); ++k) {
        // Each flag is cleared before its worker can run, so a true flag can only come from that
        // worker's catch.
        died[k] = false;
        try {
            // The lambda holds references to lines, died and run_item. They stay valid because
            // every started worker is joined below before this function returns, even after a
            // start failure.
            workers.push_back(start([&, k] {
                try {
                    lines[k].finish_with_message(run_item(k));
                } catch (...) {
                    died[k] = true;
                }
            }));
        } catch (const std::system_error&) {
            // After a start failure no more workers are started, but those already running are
            // still joined before the panic.
            spawn_failed = true;
            break;
        }
    }
    for (auto& worker : workers) worker.join();
    if (spawn_failed) panic("failed to spawn thread");
    // The check runs over workers.size(), the jobs that were actually started.
    for (size_t k = 0; k < workers.size(); ++k) {
        if (died[k]) panic("worker thread panicked");
    }
}

}  // namespace kx::multi_progress
