#include <gtest/gtest.h>

#include "commands/show/line_filter.h"
#include "commands/show/show.h"

namespace kx::show {
namespace {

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
    EXPECT_EQ(filter_listing(tree, {"SERDE"}), "│   └── Serde v1.0.200\n└── serde_json v1.0.1\n");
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
    for (const auto& c : cases) {
        EXPECT_EQ(regex_match_case_insensitive(c.line, c.pattern), c.expected) << c.line << " / " << c.pattern;
        // A budget too small for any expression forces the lower-cased substring test.
        PatternMatcher fallback(c.pattern, 100);
        ASSERT_TRUE(fallback.uses_fallback());
        EXPECT_EQ(fallback.matches(c.line), c.expected) << "fallback: " << c.line << " / " << c.pattern;
    }
    EXPECT_FALSE(PatternMatcher("requests").uses_fallback());
}

TEST(PatternMatcher, PatternThatIsNotUtf8FallsBackToBytes) {
    PatternMatcher m("caf\xe9");
    EXPECT_TRUE(m.uses_fallback());
    EXPECT_TRUE(m.matches("CAF\xe9 1.0"));
    EXPECT_FALSE(m.matches("café 1.0"));
}

TEST(ToLower, MapsEveryCodePointAndKeepsStrayBytes) {
    // Simple (one code point) mappings: İ becomes a plain i.
    EXPECT_EQ(to_lower("PyYAML ÉCOLE ΣΑΣ İ"), "pyyaml école σασ i");
    EXPECT_EQ(to_lower("AB\xff" "C"), "ab\xff" "c");
}

}  // namespace
}  // namespace kx::show
