#include "commands/kube/track/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::kube::text {
namespace {

TEST(ToUpper, UsesTheFullMappingAndKeepsInvalidBytes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"warning: x=1", "WARNING: X=1"},
        {"stra\u00dfe", "STRASSE"},
        {"\ufb01le \ufb00 \ufb06", "FILE FF ST"},
        {"\u0131d", "ID"},
        {"\u00e9t\u00e9 \u03c3", "\u00c9T\u00c9 \u03a3"},
        {"ok\xff" "a\xe2\x82", "OK\xff" "A\xe2\x82"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(to_upper(c.in), c.out) << c.in;
}

TEST(SplitWords, SplitsAtRunsOfUnicodeWhiteSpace) {
    struct Case {
        std::string line;
        std::vector<std::string_view> words;
    };
    const std::vector<Case> cases = {
        {"ns  pod\tx", {"ns", "pod", "x"}},
        {"  lead and trail  ", {"lead", "and", "trail"}},
        {"a\u00a0b\u3000c\u2003d", {"a", "b", "c", "d"}},
        {"na\u00efve caf\u00e9", {"na\u00efve", "caf\u00e9"}},
        {" \t ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_words(c.line), c.words) << c.line;
}

}  // namespace
}  // namespace kx::kube::text
