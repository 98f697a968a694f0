/*
 * Checks that to_upper applies the full case mapping, under which one character may become several
 * letters, keeps punctuation and digits, and copies invalid or cut-off UTF-8 bytes through
 * unchanged.
 */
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
    // Each input is streamed with a failure, so a broken case names itself.
    for (const auto& c : cases) EXPECT_EQ(to_upper(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kx::kube::text
