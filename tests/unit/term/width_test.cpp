#include "term/width.h"

#include <gtest/gtest.h>

#include <string>

#include "term/utf8.h"
#include "utils/display_width.h"

namespace kx::term {
namespace {

// Both width counts, the full-screen one by clusters and the console one that
// skips escapes, give a lone character the columns code_point_width gives it.
TEST(CodePointWidth, OneWidthForEveryCount) {
    const std::pair<char32_t, int> cases[] = {
        {U'a', 1},     {0xE9, 1},     {0xAD, 1},      // soft hyphen
        {0x4E00, 2},   {0xFF21, 2},   {0x1F600, 2},   // wide and emoji
        {0x0301, 0},   {0x200B, 0},   {0xFE0F, 0},    // combining, zero-width
        {0x00, 0},     {0x1B, 0},     {0x7F, 0},      // C0 and DEL
        {0x85, 0},     {0x9F, 0},                     // C1
    };
    for (const auto& [cp, width] : cases) {
        std::string text;
        append_utf8(text, cp);
        EXPECT_EQ(code_point_width(cp), width) << std::hex << static_cast<unsigned>(cp);
        EXPECT_EQ(display_width(text), static_cast<std::size_t>(width)) << std::hex << static_cast<unsigned>(cp);
        // The console count reads ESC as the start of an escape sequence.
        if (cp != 0x1B) {
            EXPECT_EQ(text_width::display_width(text), width) << std::hex << static_cast<unsigned>(cp);
        }
    }
}

}  // namespace
}  // namespace kx::term
