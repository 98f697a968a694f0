#include "commands/kube/kmg.h"

#include <fmt/format.h>

#include "commands/kube/track/kubectl.h"
#include "platform/process.h"
#include "platform/terminal.h"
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

std::string image_from_description(std::string_view describe_output) {
    const std::string text = utf8::decode_lossy(describe_output);
    for (std::string_view line : lines::split(text)) {
        const std::string_view trimmed = lines::trim(line);
        if (trimmed.starts_with("Image:")) return std::string(lines::trim(trimmed.substr(6)));
    }
    return {};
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

// The listing's standard output, or why there is none.
Result<std::string> list_pods() {
    auto listed = proc::run_captured(kubectl::list_pods());
    if (!listed) return fail(std::move(listed.error()).context("Failed to run kubectl get pods"));
    if (!listed->status.success()) return fail("kubectl get pods failed");
    return std::move(listed->out);
}

// The pod's image, or empty when its description cannot be had.
std::string describe_image(const Pod& pod) {
    auto described = proc::run_captured(kubectl::describe_pod(pod.first, pod.second));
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
    multi_progress::run_parallel_spinners_sectioned(
        // The display frames the label itself: "[1/3] [name]: ".
        display, sections, use_colour, [](const Pod& pod) { return pod.second; },
        describe_image, [](const std::string& image) { return image.empty() ? std::string(NO_IMAGE) : image; });
    return {};
}

}  // namespace kx::kube::kmg
