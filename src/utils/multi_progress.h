// The progress display on standard error and the three ways commands drive
// it: one line around one operation, one line per package around one
// operation, and sections of jobs run on worker threads.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/console_stream.h"
#include "platform/error.h"
#include "utils/packages.h"
#include "utils/progress_display.h"
#include "utils/project.h"

namespace kx::multi_progress {

// A display on standard error: drawn when standard error is a terminal,
// hidden otherwise.
ProgressDisplay multi_progress_stderr();
// The same on another stream (tests).
ProgressDisplay multi_progress_on(console::Stream& stream);

// Orders two version texts, old against new: leading "v"s dropped, split at
// ".", each piece cut at its first "-", pieces that are not unsigned decimal
// numbers (an optional "+", digits, no overflow) dropped, then the numbers
// compared in turn, a proper prefix being lower. "?" against "?" is equal;
// "?" is lower than any version with a number.
std::strong_ordering version_change(std::string_view old_version, std::string_view new_version);

// Runs `op` (returning a Result) under one spinner line with `message`; the
// line ends showing `success` or `failure`. Returns op's result unchanged.
template <class Op>
std::invoke_result_t<Op> run_header_spinner(ProgressDisplay& display, std::string_view message,
                                            std::string_view success, std::string_view failure, Op&& op) {
    auto line = display.add(LineStyle::Spinner, {}, std::string(message));
    line.enable_steady_tick();
    auto result = std::forward<Op>(op)();
    line.finish_with_message(std::string(result.has_value() ? success : failure));
    return result;
}

using VersionsBefore = std::map<std::string, std::optional<std::string>>;
using VersionReader =
    std::function<Result<std::optional<std::string>>(project::ProjectType, const std::string& name)>;

// The pieces of run_spinners_then_single_op, for its template below.
namespace detail {
std::vector<ProgressLine> add_package_lines(ProgressDisplay& display, const std::vector<std::string>& names);
void finish_failed(std::vector<ProgressLine>& lines, bool colored);
void finish_with_versions(std::vector<ProgressLine>& lines, const std::vector<std::string>& names,
                          const VersionsBefore& before, project::ProjectType type, const VersionReader& read,
                          bool colored);
}  // namespace detail

// "bumped from {old} -> {new}", the new version green when it went up, dim
// when unchanged and red when it went down (escapes only when `colored`).
// A version that does not start with "v" gets one; "?" stays "?".
std::string bump_message(std::string old_version, std::string new_version, bool colored);

// One " Updating..." line per package ("[i/n] [name] "), then `op` once for
// all of them. On failure every line shows "Failed" and op's error is
// returned; on success each line shows its version change, reading the new
// version with `read` (an error or no version reads "?").
template <class Op>
std::invoke_result_t<Op> run_spinners_then_single_op(ProgressDisplay& display, const std::vector<std::string>& names,
                                                     const VersionsBefore& before, project::ProjectType type, Op&& op,
                                                     const VersionReader& read = packages::get_installed_version) {
    if (names.empty()) return std::forward<Op>(op)();
    auto lines = detail::add_package_lines(display, names);
    auto result = std::forward<Op>(op)();
    if (!result.has_value()) {
        detail::finish_failed(lines, display.stream_is_terminal());
        return result;
    }
    detail::finish_with_versions(lines, names, before, type, read, display.stream_is_terminal());
    return result;
}

template <class Item>
struct Section {
    std::string header;
    std::vector<Item> items;
};

// Starts a thread running `body`; throws std::system_error when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
std::thread start_thread(std::function<void()> body);

// The type-erased core of run_parallel_spinners_sectioned: `labels` holds
// each section's header and item labels; `run_item(k)` runs the job of the
// k-th item across all sections and returns its line's final message.
struct SectionLabels {
    std::string header;
    std::vector<std::string> labels;
};
void run_sectioned_jobs(ProgressDisplay& display, const std::vector<SectionLabels>& sections, bool color,
                        const std::function<std::string(size_t)>& run_item, const ThreadStarter& start);

// Shows each section as its header and one line per item ("[j/m] [label]: "),
// sections parted by a rule of 40 "─", then runs `job(item)` for every item
// at once, one worker thread each; a worker finishes its own line with
// `final_message(result)` as soon as its job ends. Returns the results in
// item order, after every worker has ended. Panics with "worker thread
// panicked" when a job throws, and with "failed to spawn thread" when a
// worker cannot be started (after joining those already started).
template <class Item, class LabelFn, class JobFn, class FinalFn>
auto run_parallel_spinners_sectioned(ProgressDisplay& display, const std::vector<Section<Item>>& sections, bool color,
                                     LabelFn&& label, JobFn&& job, FinalFn&& final_message,
                                     const ThreadStarter& start = start_thread) {
    using R = std::decay_t<std::invoke_result_t<JobFn&, const Item&>>;
    std::vector<SectionLabels> shown;
    std::vector<const Item*> items;
    for (const auto& section : sections) {
        SectionLabels s{section.header, {}};
        for (const auto& item : section.items) {
            s.labels.push_back(std::string(label(item)));
            items.push_back(&item);
        }
        shown.push_back(std::move(s));
    }
    std::vector<std::optional<R>> slots(items.size());
    run_sectioned_jobs(
        display, shown, color,
        [&](size_t k) {
            slots[k].emplace(job(*items[k]));
            return std::string(final_message(*slots[k]));
        },
        start);
    std::vector<R> results;
    results.reserve(slots.size());
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

}  // namespace kx::multi_progress
