/*
 * Tests the version helpers of the self command: compare_versions orders version strings,
 * is_plain_version accepts or rejects a string, and without_v strips a leading v. The ordering
 * test checks each older/newer pair in both argument orders, then checks pairs that must compare
 * equal.
 */
#include "commands/self_cmd/version.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::self_cmd {
namespace {

TEST(Version, OrdersByNumericSegmentsWithPreReleasesFirst) {
    struct Case {
        const char* older;
        const char* newer;
    };
    // Each pair in order; the test checks both directions.
    const Case cases[] = {
        {"0.8.7", "0.8.8"},
        {"0.8.8", "0.9.0"},
        {"0.9", "0.10"},        // numbers, not text
        {"0.8.8", "0.8.8.1"},   // a longer release after its prefix
        {"1.9.9", "10.0.0"},
        {"0.8.8rc1", "0.8.8"},  // pre-releases before their release
        {"0.8.8-rc.1", "0.8.8"},
        {"0.8.8a2", "0.8.8b1"},
        {"0.8.8b3", "0.8.8rc1"},
        {"0.8.8.dev4", "0.8.8a1"},
        {"0.8.8rc1", "0.8.8rc2"},
        {"0.8.8-beta", "0.8.8"},
        {"0.8.8", "0.8.8.post1"},
        {"0.8.7", "0.8.8rc1"},  // the release segments decide first
        {"1.99999999999999999999999", "2.0"},  // numbers saturate, never overflow
    };
    for (const auto& c : cases) {
        // Only the sign of the result is checked, so any negative or positive value passes.
        EXPECT_LT(compare_versions(c.older, c.newer), 0) << c.older << " < " << c.newer;
        EXPECT_GT(compare_versions(c.newer, c.older), 0) << c.newer << " > " << c.older;
    }
    struct Same {
        const char* a;
        const char* b;
    };
    // These pairs show that a leading v or V, trailing zero segments, a local part after + and the
    // case of a pre-release tag do not change the ordering.
    const Same same[] = {{"0.8.8", "v0.8.8"}, {"V0.8.8", "0.8.8"}, {"0.8.8", "0.8.8.0"},
                         {"0.8", "0.8.0"},    {"0.8.8+local.7", "0.8.8"}, {"0.8.8RC1", "0.8.8rc1"}};
    for (const auto& c : same) EXPECT_EQ(compare_versions(c.a, c.b), 0) << c.a << " = " << c.b;
}

TEST(Version, PlainVersionStrings) {
    // The accepted strings include a pre-release with a build suffix, an epoch written with !, and
    // a 64-character string. Because 65 characters is rejected below, the length limit sits at 64.
    for (const std::string& ok : std::initializer_list<std::string>{"0.8.8", "v1.0.0-rc.1+build_7", "1!2.0", std::string(64, '9')})
        EXPECT_TRUE(is_plain_version(ok)) << ok;
    // The rejected strings cover empty input, a space, escape and other control bytes, non-ASCII
    // bytes, markup and a slash.
    for (const std::string& bad : std::initializer_list<std::string>{"", "1.0 beta", "v9.9.9\x1b[2J", "1.0\xc3\xa9", "1.0\n", "<b>1</b>", "1.0/2",
                                  std::string(65, '9')})
        EXPECT_FALSE(is_plain_version(bad)) << bad;
}

TEST(Version, WithoutV) {
    EXPECT_EQ(without_v("v0.8.8"), "0.8.8");
    EXPECT_EQ(without_v("V1"), "1");
    EXPECT_EQ(without_v("0.8.8"), "0.8.8");
    // Only one leading v is removed.
    EXPECT_EQ(without_v("vv1"), "v1");
}

}  // namespace
}  // namespace kx::self_cmd
