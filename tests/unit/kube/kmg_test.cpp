/*
 * Checks the kmg command's helpers: pulling the first regular container's image out of kubectl
 * describe text, rendering a plain per-pod report, grouping pods into one section per matched
 * pattern, and the header messages shown while pods are fetched. Each test feeds literal inputs
 * and compares exact strings, so the expected values fix the output format, including ANSI colour
 * codes, the replacement of invalid UTF-8 and the removal of terminal controls.
 */
#include "commands/kube/kmg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::kube::kmg {
namespace {

TEST(ImageFromDescription, TakesTheFirstRegularContainersImage) {
    struct Case {
        std::string name;
        std::string description;
        std::string image;
    };
    // An Image line counts only inside the top-level Containers section; Init Containers and later
    // sections such as Volumes or Conditions are ignored, and surrounding spaces, tabs and
    // carriage returns are trimmed from the value.
    const std::vector<Case> cases = {
        {"two containers: the first counts",
         "Name: api-1\nContainers:\n  app:\n    Image ID:  docker-pullable://x@sha256:1\n    Image:   "
         "registry/app:1.2  \n  sidecar:\n    Image:  envoy:1.30\n",
         "registry/app:1.2"},
        {"init containers come first but do not count",
         "Name: web-1\nInit Containers:\n  setup:\n    Image:  busybox:1\nContainers:\n  web:\n"
         "    Image:  nginx:1.27\n  envoy:\n    Image:  envoy:1.30\n",
         "nginx:1.27"},
        {"a Containers section without an image line",
         "Init Containers:\n  setup:\n    Image: busybox:1\nContainers:\n  web:\n    Port: 80\nVolumes:\n"
         "  Image: not-a-container\n",
         ""},
        {"the section ends at the next top-level line",
         "Containers:\n  web:\n    Port: 80\nConditions:\n    Image: elsewhere:1\n", ""},
        {"carriage returns and tabs", "\tImage:\tnginx:latest\r\n", "nginx:latest"},
        {"invalid UTF-8 is replaced, not fatal", "Image: caf\xff\n", "caf\uFFFD"},
        {"an empty value", "  Image:\n  Image: second\n", ""},
        {"no image line", "Name: x\nImages: none\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(image_from_description(c.description), c.image) << c.name;
}

TEST(PlainReport, OneLinePerPodInSectionOrderWithoutControls) {
    // Sections hold (namespace, pod) pairs, and the image list follows the same flattened order,
    // so the third image belongs to prod/web-1. An empty image prints as (no image), and escape
    // sequences and control characters are dropped from names and images alike.
    const std::vector<multi_progress::Section<std::pair<std::string, std::string>>> sections = {
        {"api", {{"prod", "api-1"}, {"dev", "api-\x1b]0;owned\x07x"}}},
        {"web", {{"prod", "web-1"}}},
    };
    EXPECT_EQ(plain_report(sections, {"repo/api:1", "", "nginx\x1b[31m:1\t\n"}),
              "prod/api-1 repo/api:1\ndev/api-x (no image)\nprod/web-1 nginx:1\n");
    EXPECT_EQ(plain_report({}, {}), "");
}

TEST(GroupSections, OneSectionPerMatchedPatternInPatternOrder) {
    // The third PodInfo field is the index of the pattern that matched. Sections keep pattern
    // order and the listing order of pods within each one, and the pattern db, which matched
    // nothing, gets no section.
    const std::vector<track::PodInfo> matches = {
        {"prod", "web-2", 1}, {"prod", "api-1", 0}, {"dev", "web-1", 1}, {"dev", "api-9", 0},
    };
    const std::vector<Section> expected = {
        {"api", {{"prod", "api-1"}, {"dev", "api-9"}}},
        {"we+b", {{"prod", "web-2"}, {"dev", "web-1"}}},
    };
    EXPECT_EQ(group_sections({"api", "we+b", "db"}, matches), expected);
    EXPECT_EQ(group_sections({}, {}), std::vector<Section>{});
}

TEST(KmgTexts, HeaderWithAndWithoutColour) {
    const auto plain = header_messages({"api", "web"}, false);
    EXPECT_EQ(plain.running, " Fetching pods matching patterns: api web...");
    EXPECT_EQ(plain.success, "✓ Fetched pods matching patterns: api web");
    EXPECT_EQ(plain.failure, "✗ kubectl get pods failed");
    // With colour on, only the success and failure texts are wrapped in green or red plus a reset;
    // the running text stays uncoloured, and an empty pattern list leaves nothing before the dots.
    const auto coloured = header_messages({}, true);
    EXPECT_EQ(coloured.running, " Fetching pods matching patterns: ...");
    EXPECT_EQ(coloured.success, "\x1b[32m✓ Fetched pods matching patterns: \x1b[0m");
    EXPECT_EQ(coloured.failure, "\x1b[31m✗ kubectl get pods failed\x1b[0m");
}

}  // namespace
}  // namespace kx::kube::kmg
