/*
 * Checks the text that lists the patterns no pod matched, both plain and coloured.
 */
#include "commands/kube/track/track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::kube::track {
namespace {

TEST(UnmatchedWarnings, NamesEachPatternNoPodMatchedInOrder) {
    // "web(" is not a valid expression, yet it is reported like "db" instead of failing; "api"
    // matches both pods and is left out.
    const std::vector<std::string> patterns = {"api", "web(", "db"};
    const std::vector<PodInfo> pods = {{"ns", "api-1", 0}, {"ns", "api-2", 0}};
    EXPECT_EQ(unmatched_warnings(patterns, pods, false),
              "\nNo pods found matching pattern: \"web(\"\n\n\nNo pods found matching pattern: \"db\"\n\n");
    EXPECT_EQ(unmatched_warnings(patterns, pods, true),
              "\n\x1b[93m\x1b[1m⚠  No pods found matching pattern: \"web(\"\x1b[0m\n\n"
              "\n\x1b[93m\x1b[1m⚠  No pods found matching pattern: \"db\"\x1b[0m\n\n");
    // When every pattern matched, or there are no patterns, the result is empty, with colour or
    // without.
    EXPECT_EQ(unmatched_warnings({"api"}, pods, true), "");
    EXPECT_EQ(unmatched_warnings({}, {}, false), "");
}

}  // namespace
}  // namespace kx::kube::track
