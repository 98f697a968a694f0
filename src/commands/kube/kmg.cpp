#include "commands/kube/kmg.h"

#include <optional>
#include <semaphore>

#include <fmt/format.h>

#include "commands/kube/track/kubectl.h"
#include "platform/process.h"
#include "platform/streams.h"
#include "platform/terminal.h"
#include "term/sanitize.h"
#include "utils/colors.h"
#include "utils/lines.h"
#include "utils/multi_progress.h"
#include "utils/utf8.h"

namespace kx::kube::kmg {

namespace {

using colors::GREEN;
using colors::RED;
using colors::RESET;
constexpr std::string_view NO_IMAGE = "(no image)";
// How many descriptions run at once.
constexpr std::ptrdiff_t MAX_DESCRIPTIONS = 32;

std::string shown_image(const std::string& image) {
    return image.empty() ? std::string(NO_IMAGE) : term::sanitize_line(image);
}

std::string join(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) {
        if (!text.empty()) text += ' ';
        text += w;
    }
    return text;
}

}  // namespace

std::vector<Section> group_sections(const std::vector<std::string>& patterns,
                                    const std::vector<track::PodInfo>& matches) {
    std::vector<Section> by_pattern(patterns.size());
    for (std::size_t k = 0; k < patterns.size(); ++k) by_pattern[k].title = patterns[k];
    for (const auto& pod : matches)
        if (pod.pattern_index < by_pattern.size())
            by_pattern[pod.pattern_index].pods.emplace_back(pod.namespace_, pod.name);
    std::vector<Section> sections;
    for (auto& section : by_pattern)
        if (!section.pods.empty()) sections.push_back(std::move(section));
    return sections;
}

namespace {

// The value of an "Image:" line, or nothing for any other line.
std::optional<std::string_view> image_of(std::string_view line) {
    const std::string_view trimmed = lines::trim(line);
    if (!trimmed.starts_with("Image:")) return std::nullopt;
    return lines::trim(trimmed.substr(6));
}

}  // namespace

std::string image_from_description(std::string_view describe_output) {
    const std::string text = utf8::decode_lossy(describe_output);
    const auto all = lines::split(text);
    // The regular containers are the indented lines after a top-level
    // "Containers:" line; "Init Containers:" and later sections are others.
    bool has_section = false;
    for (std::size_t i = 0; i < all.size() && !has_section; ++i) {
        if (lines::trim_end(all[i]) != "Containers:") continue;
        has_section = true;
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            const std::string_view line = all[j];
            if (!line.empty() && line.front() != ' ' && line.front() != '\t') break;
            if (auto image = image_of(line)) return std::string(*image);
        }
    }
    if (has_section) return {};
    for (std::string_view line : all)
        if (auto image = image_of(line)) return std::string(*image);
    return {};
}

std::string plain_report(const std::vector<multi_progress::Section<std::pair<std::string, std::string>>>& sections,
                         const std::vector<std::string>& images) {
    std::string text;
    std::size_t k = 0;
    for (const auto& section : sections)
        for (const auto& [namespace_, name] : section.items) {
            const std::string image = k < images.size() ? images[k] : std::string();
            ++k;
            text += fmt::format("{}/{} {}\n", term::sanitize_line(namespace_), term::sanitize_line(name),
                                shown_image(image));
        }
    return text;
}

HeaderMessages header_messages(const std::vector<std::string>& patterns, bool use_colour) {
    const std::string joined = join(patterns);
    HeaderMessages m;
    m.running = fmt::format(" Fetching pods matching patterns: {}...", joined);
    if (use_colour) {
        m.success = fmt::format("{}✓ Fetched pods matching patterns: {}{}", GREEN, joined, RESET);
        m.failure = fmt::format("{}✗ kubectl get pods failed{}", RED, RESET);
    } else {
        m.success = fmt::format("✓ Fetched pods matching patterns: {}", joined);
        m.failure = "✗ kubectl get pods failed";
    }
    return m;
}

namespace {

using Pod = std::pair<std::string, std::string>;  // (namespace, name)

// The listing's standard output, or why there is none. A client that waits
// for a sign-in is stopped, with what it said, instead of spinning forever.
Result<std::string> list_pods() {
    auto listed = track::run_listing(kubectl::list_pods(), track::ListingTimings{}, "kmg");
    if (!listed) return fail(std::move(listed.error()));
    if (!listed->status->success()) return fail("kubectl get pods failed");
    return std::move(listed->out);
}

// The pod's image, or empty when its description cannot be had. At most
// `slots` descriptions run at once: a client costs tens of MB, and a
// thousand together bring the machine down and finish later than a few.
std::string describe_image(const Pod& pod, std::counting_semaphore<>& slots) {
    slots.acquire();
    auto described = proc::run_captured(kubectl::describe_pod(pod.first, pod.second));
    slots.release();
    if (!described || !described->status.success()) return {};
    return image_from_description(described->out);
}

}  // namespace

Status run(const std::vector<std::string>& patterns) {
    const bool use_colour = term_query::stderr_is_terminal();
    auto display = multi_progress::multi_progress_stderr();
    const HeaderMessages texts = header_messages(patterns, use_colour);
    auto listing = multi_progress::run_header_spinner(display, texts.running, texts.success, texts.failure, list_pods);
    if (!listing) return fail(std::move(listing.error()));

    auto matches = track::match_pod_listing(*listing, track::compile_patterns(patterns));
    if (!matches) return fail(std::move(matches.error()));

    std::vector<multi_progress::Section<Pod>> sections;
    for (auto& section : group_sections(patterns, *matches))
        sections.push_back({std::move(section.title), std::move(section.pods)});
    std::counting_semaphore<> slots(MAX_DESCRIPTIONS);
    const auto images = multi_progress::run_parallel_spinners_sectioned(
        // The display frames the label itself: "[1/3] [name]: ".
        display, sections, use_colour, [](const Pod& pod) { return term::sanitize_line(pod.second); },
        [&slots](const Pod& pod) { return describe_image(pod, slots); }, shown_image);
    // Without a terminal the display shows nothing: the result goes to
    // standard output instead, for a pipe, a file or a CI log.
    if (!use_colour) (void)streams::write_all(1, plain_report(sections, images));
    return {};
}

}  // namespace kx::kube::kmg
