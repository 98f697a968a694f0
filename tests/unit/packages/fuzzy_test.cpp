#include <gtest/gtest.h>

#include "utils/fuzzy.h"

namespace kx::fuzzy {
namespace {

using Names = std::vector<std::string>;
using Positions = std::vector<std::size_t>;

const Names PACKAGES = {"requests", "requests-toolbelt", "types-requests", "pyyaml", "PyYAML", "python-dateutil"};

struct OrderCase {
    const char* pattern;
    Names expected;
};

TEST(FuzzyMatch, RanksRealisticPackageNames) {
    const OrderCase cases[] = {
        // Equal scores keep list order; a head start beats a word break.
        {"req", {"requests", "requests-toolbelt", "types-requests"}},
        {"requests", {"requests", "requests-toolbelt", "types-requests"}},
        // The exact-case name scores higher than the one matched case-blind.
        {"pyyaml", {"pyyaml", "PyYAML"}},
        // A camel-case hump outweighs its case mismatch.
        {"yaml", {"PyYAML", "pyyaml"}},
        // Upper case in the pattern: case-sensitive.
        {"YAML", {"PyYAML"}},
        {"Yaml", {}},
        {"pyd", {"python-dateutil"}},
        {"tr", {"types-requests"}},
        {"dtu", {"python-dateutil"}},
        {"rt", {"requests-toolbelt", "requests", "types-requests"}},
        {"zzz", {}},
        // Every name holds the empty pattern; nothing reorders them.
        {"", PACKAGES},
    };
    for (const auto& c : cases) EXPECT_EQ(fuzzy_match(PACKAGES, c.pattern), c.expected) << c.pattern;
}

TEST(FuzzyMatch, EqualScoresKeepTheListOrderEitherWay) {
    EXPECT_EQ(fuzzy_match({"requests", "requests-toolbelt"}, "requests"), (Names{"requests", "requests-toolbelt"}));
    EXPECT_EQ(fuzzy_match({"requests-toolbelt", "requests"}, "requests"), (Names{"requests-toolbelt", "requests"}));
    EXPECT_EQ(fuzzy_match({"b-x", "a-x", "c-x"}, "x"), (Names{"b-x", "a-x", "c-x"}));
}

struct AlignCase {
    const char* pattern;
    const char* name;
    int score;
    Positions positions;
};

TEST(Matcher, TakesTheBestAlignmentNotTheFirst) {
    const AlignCase cases[] = {
        // t at 0 earns the doubled head bonus, but the t after "-" sits
        // 3 places before b instead of 9: 16+14 + 16-3-2 = 41 beats
        // 16+16 + 16-3-8 = 37.
        {"tb", "types-toolbelt", 41, {6, 10}},
        // The first in-order t is at 6, inside "requests"; the word-break t
        // at 9 wins: 32 + (16+7) - 3-7 = 45 against 32 + 16 - 3-4 = 41.
        {"rt", "requests-toolbelt", 45, {0, 9}},
        // Consecutive letters at a word break beat scattered earlier ones.
        {"ab", "xaxb-ab", (16 + 14) + (16 + 4), {5, 6}},
        // Head bonus doubled, then four consecutive matches.
        {"yaml", "yaml", (16 + 16) + 3 * (16 + 4), {0, 1, 2, 3}},
        // Case-blind: one mismatch per upper-case letter, the hump rewarded.
        {"yaml", "PyYAML", (16 + 12 - 2) + 3 * (16 + 4 - 2), {2, 3, 4, 5}},
        // Gap costs: 3 for the first skipped character, 1 for each further one.
        {"ac", "abbbc", (16 + 16) + (16 - 3 - 2), {0, 4}},
        // Multi-byte characters are one place each.
        {"éa", "xé-a", (16 + 0) + (16 + 7 - 3), {1, 3}},
    };
    for (const auto& c : cases) {
        Matcher matcher(c.pattern);
        auto aligned = matcher.align(c.name);
        ASSERT_TRUE(aligned.has_value()) << c.pattern << " / " << c.name;
        EXPECT_EQ(aligned->score, c.score) << c.pattern << " / " << c.name;
        EXPECT_EQ(aligned->positions, c.positions) << c.pattern << " / " << c.name;
        EXPECT_EQ(matcher.score(c.name), c.score) << c.pattern << " / " << c.name;
    }
}

TEST(Matcher, SmartCase) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"yaml", "PyYAML", true},   {"YAML", "PyYAML", true},  {"YAML", "pyyaml", false},
        {"Py", "python", false},    {"Py", "PyYAML", true},    {"école", "ÉCOLE-tools", true},
        {"École", "école", false},  {"ab", "ba", false},       {"aa", "a", false},
    };
    for (const auto& [pattern, name, matches] : cases) {
        Matcher matcher(pattern);
        EXPECT_EQ(matcher.score(name).has_value(), matches) << pattern << " / " << name;
    }
    EXPECT_FALSE(Matcher("yaml").case_sensitive());
    EXPECT_TRUE(Matcher("yAml").case_sensitive());
}

TEST(GatherCandidates, GroupsByPatternAndKeepsEachNameOnceAtItsFirstPlace) {
    const Names packages = {"requests-toolbelt", "requests", "urllib3", "types-requests"};
    const std::pair<std::vector<std::string>, Names> cases[] = {
        {{"req", "requests"}, {"requests-toolbelt", "requests", "types-requests"}},
        {{"url", "req"}, {"urllib3", "requests-toolbelt", "requests", "types-requests"}},
        {{"zzz", "url"}, {"urllib3"}},
        {{"zzz"}, {}},
        {{}, {}},
    };
    for (const auto& [patterns, expected] : cases) EXPECT_EQ(gather_candidates(packages, patterns), expected);
}

}  // namespace
}  // namespace kx::fuzzy
