/*
 * Tests the line filter of the show command. filter_listing keeps the lines of a listing that
 * contain any pattern, ignoring case and treating regex characters literally, and emits each with
 * a newline. matching_lines returns one flag per line, and PatternMatcher chooses between an
 * expression and a lower-cased substring fallback. to_lower lowers text code point by code point.
 * Several tests check that every way of searching gives the same lines.
 */
#include <gtest/gtest.h>

#include "commands/show/line_filter.h"
#include "commands/show/show.h"
#include "utils/lines.h"

namespace kx::show {
namespace {

// The listing mixes a CRLF line, a package name with a dot, and a near-twin with x in place of
// that dot. Both the literal-dot handling and the line-ending handling therefore show in the
// results.
constexpr std::string_view UV_LISTING =
    "Package            Version\n"
    "------------------ ---------\n"
    "Django             5.0.1\n"
    "django-rest-framework 3.14.0\r\n"
    "pyyaml             6.0.1\n"
    "requests           2.31.0\n"
    "ruamel.yaml        0.18.5\n"
    "ruamelxyaml        0.1.0\n";

struct FilterCase {
    const char* what;
    std::vector<std::string> patterns;
    std::string expected;
};

TEST(FilterListing, PrintsEveryLineMentioningAnyPatternInListingOrder) {
    // The last case shows that the CRLF line comes out ending in a plain newline.
    const FilterCase cases[] = {
        {"case is ignored both ways", {"DJANGO"},
         "Django             5.0.1\ndjango-rest-framework 3.14.0\n"},
        {"two patterns, lines kept once and in order", {"yaml", "Requests"},
         "pyyaml             6.0.1\nrequests           2.31.0\nruamel.yaml        0.18.5\nruamelxyaml        0.1.0\n"},
        {"a dot matches only a dot", {"l.y"}, "ruamel.yaml        0.18.5\n"},
        {"other regex characters are literal too", {"(0|1)", ".*"}, ""},
        {"a pattern in the column header prints the header", {"version"}, "Package            Version\n"},
        {"no line matches", {"flask"}, ""},
        {"an empty pattern matches every line", {""}, std::string(
             "Package            Version\n"
             "------------------ ---------\n"
             "Django             5.0.1\n"
             "django-rest-framework 3.14.0\n"
             "pyyaml             6.0.1\n"
             "requests           2.31.0\n"
             "ruamel.yaml        0.18.5\n"
             "ruamelxyaml        0.1.0\n")},
    };
    for (const auto& c : cases) EXPECT_EQ(filter_listing(UV_LISTING, c.patterns), c.expected) << c.what;
}

TEST(FilterListing, KeepsTreeDrawingUntouched) {
    constexpr std::string_view tree =
        "app v0.1.0 (/ws/app)\n"
        "├── alpha v0.1.0 (/ws/alpha)\n"
        "│   └── Serde v1.0.200\n"
        "└── serde_json v1.0.1\n";
    // Box-drawing bytes pass through unchanged, and SERDE matches both Serde and serde_json while
    // the root and alpha lines are left out.
    EXPECT_EQ(filter_listing(tree, {"SERDE"}), "│   └── Serde v1.0.200\n└── serde_json v1.0.1\n");
}

TEST(FilterListing, ColoursPassAndOtherControlsAreDropped) {
    constexpr std::string_view listing =
        "\x1b[36malpha\x1b[39m \x1b[39;1m1.0.0\x1b[39;22m tiny alpha\n"
        "\x1b]0;owned\x07" "alpha-evil\x1b[2J 6.6.6 \x1b[1Adesc\ttab\n"
        "beta 1.0.0\n";
    // On a matching line the SGR colour sequences are kept and the tab stays, while the
    // title-setting OSC, the screen clear and the cursor move are removed. The beta line has no
    // alpha and is dropped.
    EXPECT_EQ(filter_listing(listing, {"alpha"}),
              "\x1b[36malpha\x1b[39m \x1b[39;1m1.0.0\x1b[39;22m tiny alpha\n"
              "alpha-evil 6.6.6 desc\ttab\n");
}

TEST(FilterListing, EveryWayOfSearchingGivesTheSameLines) {
    // Plain ASCII patterns take a substring search, others the expression,
    // and an expression too large for its budget the lower-cased fallback.
    constexpr std::string_view listing =
        "\u212Aelvin-tools 1.0\r\n"   // the Kelvin sign folds to k
        "kelvin 2.0\r\n"
        "mis\u017Fion 3.0\r\n"        // the long s folds to s
        "Mission 4.0\r\n"
        "\u00C9cole 5.0\r\n"
        "last-line-without-newline";
    // all holds the line views that matching_lines takes along with the text. In the cases,
    // expected holds one 0 or 1 flag for each of these six lines, the unterminated last line
    // included.
    const auto all = lines::split(listing);
    struct Case {
        std::vector<std::string> patterns;
        std::vector<char> expected;
        // Lower-casing is not folding: the long s stays itself.
        std::optional<std::vector<char>> lowered_expected = std::nullopt;
    };
    // The cases show that matching is on line content only: a carriage return or a line break in a
    // pattern matches nothing, an empty pattern matches every line, and no patterns match no line.
    const Case cases[] = {
        {{"KELVIN"}, {1, 1, 0, 0, 0, 0}},
        {{"mission"}, {0, 0, 1, 1, 0, 0}, std::vector<char>{0, 0, 0, 1, 0, 0}},
        {{"école", "LINE"}, {0, 0, 0, 0, 1, 1}},
        {{"vin", "0"}, {1, 1, 1, 1, 1, 0}},
        {{"2.0\r\nmis"}, {0, 0, 0, 0, 0, 0}},  // a pattern never spans two lines
        {{"1.0\r"}, {0, 0, 0, 0, 0, 0}},
        {{""}, {1, 1, 1, 1, 1, 1}},
        {{}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matching_lines(listing, all, c.patterns), c.expected) << ::testing::PrintToString(c.patterns);
        // A budget of 100 forces the lower-cased fallback, as the PatternMatcher test below
        // asserts. Only the long-s case expects different flags on that path.
        EXPECT_EQ(matching_lines(listing, all, c.patterns, 100), c.lowered_expected.value_or(c.expected))
            << "fallback: " << ::testing::PrintToString(c.patterns);
        std::vector<char> one_by_one(all.size(), 0);
        for (const auto& p : c.patterns)
            for (std::size_t i = 0; i < all.size(); ++i)
                if (regex_match_case_insensitive(all[i], p)) one_by_one[i] = 1;
        EXPECT_EQ(one_by_one, c.expected) << "line by line: " << ::testing::PrintToString(c.patterns);
    }
    // Without the two special letters the ASCII substring search is taken.
    constexpr std::string_view plain = "Kelvin 1\nMISSION 2\nother 3\n";
    // Patterns that differ in case from their lines still flag both of those lines, and the third
    // line stays unflagged.
    EXPECT_EQ(matching_lines(plain, lines::split(plain), {"kelvin", "Mission"}), (std::vector<char>{1, 1, 0}));
}

struct MatchCase {
    const char* line;
    const char* pattern;
    bool expected;
};

TEST(PatternMatcher, UnicodeCaseFoldingWithTheRegexAndWithTheFallback) {
    const MatchCase cases[] = {
        {"ÉCOLE 1.0", "école", true},
        {"straße 2.0", "STRASSE", false},  // simple folding only: ß is not "ss"
        {"Ωmega 1.0", "ωMEGA", true},
        {"a+b 1.0", "A+B", true},
        {"aab 1.0", "a+b", false},
        {"requests 2.31.0", "2.31", true},
        {"requests 2x31x0", "2.31", false},
    };
    // Each case runs the regex path, then a matcher forced onto the fallback, and both must give
    // the expected answer. The a+b and 2.31 cases show that + and . are taken literally.
    for (const auto& c : cases) {
        EXPECT_EQ(regex_match_case_insensitive(c.line, c.pattern), c.expected) << c.line << " / " << c.pattern;
        // A budget too small for any expression forces the lower-cased substring test.
        PatternMatcher fallback(c.pattern, 100);
        ASSERT_TRUE(fallback.uses_fallback());
        EXPECT_EQ(fallback.matches(c.line), c.expected) << "fallback: " << c.line << " / " << c.pattern;
    }
    // An ordinary ASCII pattern with the default budget does not fall back.
    EXPECT_FALSE(PatternMatcher("requests").uses_fallback());
}

TEST(PatternMatcher, PatternThatIsNotUtf8FallsBackToBytes) {
    // The pattern's last byte is matched as a raw byte. Upper-case CAF followed by that same byte
    // matches, while the encoded é in café does not.
    PatternMatcher m("caf\xe9");
    EXPECT_TRUE(m.uses_fallback());
    EXPECT_TRUE(m.matches("CAF\xe9 1.0"));
    EXPECT_FALSE(m.matches("café 1.0"));
}

TEST(ToLower, MapsEveryCodePointAndKeepsStrayBytes) {
    // Simple (one code point) mappings: İ becomes a plain i.
    EXPECT_EQ(to_lower("PyYAML ÉCOLE ΣΑΣ İ"), "pyyaml école σασ i");
    // A byte that does not decode stays as it is, and the letters around it are still lowered.
    EXPECT_EQ(to_lower("AB\xff" "C"), "ab\xff" "c");
}

}  // namespace
}  // namespace kx::show
