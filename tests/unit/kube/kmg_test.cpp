#include "commands/kube/kmg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::kube::kmg {
namespace {

TEST(ImageFromDescription, TakesTheFirstImageLine) {
    struct Case {
        std::string name;
        std::string description;
        std::string image;
    };
    const std::vector<Case> cases = {
        {"two containers: the first counts",
         "Name: api-1\nContainers:\n  app:\n    Image ID:  docker-pullable://x@sha256:1\n    Image:   "
         "registry/app:1.2  \n  sidecar:\n    Image:  envoy:1.30\n",
         "registry/app:1.2"},
        {"carriage returns and tabs", "\tImage:\tnginx:latest\r\n", "nginx:latest"},
        {"invalid UTF-8 is replaced, not fatal", "Image: caf\xff\n", "caf\uFFFD"},
        {"an empty value", "  Image:\n  Image: second\n", ""},
        {"no image line", "Name: x\nImages: none\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(image_from_description(c.description), c.image) << c.name;
}

TEST(GroupSections, OneSectionPerMatchedPatternInPatternOrder) {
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
    const auto coloured = header_messages({}, true);
    EXPECT_EQ(coloured.running, " Fetching pods matching patterns: ...");
    EXPECT_EQ(coloured.success, "\x1b[32m✓ Fetched pods matching patterns: \x1b[0m");
    EXPECT_EQ(coloured.failure, "\x1b[31m✗ kubectl get pods failed\x1b[0m");
}

}  // namespace
}  // namespace kx::kube::kmg
