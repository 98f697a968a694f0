/*
 * Tests for how git pull output is written through a ColorWriter: which lines are highlighted, how
 * line endings, invalid bytes and control sequences are cleaned, and how the separator rule is
 * drawn. Each test writes to a console::MemoryStream and compares everything that reached it,
 * along with its flush count where that matters.
 */
#include "commands/git/output.h"

#include <gtest/gtest.h>

namespace kx::git {
namespace {

using colors::ColorChoice;
using colors::ColorWriter;

// Gives the ColorWriter an environment in which only TERM is set, so the output depends on the
// ColorChoice passed in each case.
console::EnvLookup term_env() {
    return [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "TERM") return "xterm";
        return std::nullopt;
    };
}

// A diffstat line needs " | ", a digit and then '+', '-' or a binary note. A summary line needs a
// leading digit and the plural "files changed". "Fast-forward" counts only when it is the whole
// line, apart from surrounding white space.
TEST(PullOutput, HighlightRules) {
    struct Case {
        const char* line;
        bool want;
    };
    const Case cases[] = {
        {" README.md | 2 +-", true},
        {" src/a.cpp  | 10 ++++------", true},
        {" logo.png | Bin 0 -> 1234 bytes", true},
        {" 1 file changed, 1 insertion(+), 1 deletion(-)", false},  // singular "file changed"
        {" 3 files changed, 10 insertions(+)", true},
        {"files changed: 3", false},  // must start with a digit
        {"Fast-forward", true},
        {"  Fast-forward  ", true},
        {"Fast-forward merge", false},
        {"a | b", false},     // no +/- and no digit
        {"a | +", false},     // no digit
        {"x|1+", false},      // no " | "
        {"Updating 1a2b..3c4d", false},
        {"", false},
        {"   \t", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_highlighted(c.line), c.want) << '"' << c.line << '"';
}

// Every line is ended by a single "\n", including the last one and those that ended in "\r\n" or
// "\r\r\n". The 0xFF byte becomes U+FFFD (EF BF BD). Colour sequences survive, while the title
// sequence, the screen clear and both bells are dropped. With Always, each highlighted line is
// wrapped as reset plus yellow, then the line and its newline, then reset.
TEST(PullOutput, WritesLinesWithAndWithoutColour) {
    const std::string pull =
        "Updating 1a2b..3c4d\r\n"
        "Fast-forward\n"
        " README.md | 2 +-\n"
        " 1 file changed, 1 insertion(+), 1 deletion(-)\n"
        "\n"
        "bad \xFF byte\r\r\n"
        // git's colours stay; a title, a clear and a bell from a hook do not.
        "remote: \x1b[32mok\x1b[m\x1b]0;owned\x07\x1b[2J\a done\n"
        "no newline at end";
    struct Case {
        ColorChoice choice;
        std::string want;
    };
    const Case cases[] = {
        {ColorChoice::Never,
         "Updating 1a2b..3c4d\nFast-forward\n README.md | 2 +-\n"
         " 1 file changed, 1 insertion(+), 1 deletion(-)\n\nbad \xEF\xBF\xBD byte\n"
         "remote: \x1b[32mok\x1b[m done\nno newline at end\n"},
        {ColorChoice::Always,
         "Updating 1a2b..3c4d\n"
         "\x1b[0m\x1b[33mFast-forward\n\x1b[0m"
         "\x1b[0m\x1b[33m README.md | 2 +-\n\x1b[0m"
         " 1 file changed, 1 insertion(+), 1 deletion(-)\n\nbad \xEF\xBF\xBD byte\n"
         "remote: \x1b[32mok\x1b[m done\nno newline at end\n"},
    };
    for (const auto& c : cases) {
        console::MemoryStream stream;
        ColorWriter out(stream, c.choice, term_env());
        ASSERT_TRUE(write_pull_output(out, pull));
        EXPECT_EQ(stream.contents(), c.want);
    }
}

TEST(PullOutput, EmptyOutputWritesNothing) {
    console::MemoryStream stream;
    ColorWriter out(stream, ColorChoice::Always, term_env());
    ASSERT_TRUE(write_pull_output(out, ""));
    EXPECT_EQ(stream.contents(), "");
}

// The stream is told to fail a write, and write_pull_output passes that failure back as a false
// result.
TEST(PullOutput, WriteErrorIsReturned) {
    console::MemoryStream stream;
    stream.fail_write(1);
    ColorWriter out(stream, ColorChoice::Never, term_env());
    EXPECT_FALSE(write_pull_output(out, "one\ntwo\nthree\n"));
}

// The rule is 40 U+2500 characters with one blank line before it and one after. Always adds only a
// leading reset, and the writer flushes exactly once.
TEST(Separator, RuleFramedByBlankLines) {
    const std::string rule =
        "────────────────────────────────────────";  // 40 of U+2500
    struct Case {
        ColorChoice choice;
        std::string want;
    };
    const Case cases[] = {
        {ColorChoice::Never, "\n" + rule + "\n\n"},
        {ColorChoice::Always, "\x1b[0m\n" + rule + "\n\n"},
    };
    for (const auto& c : cases) {
        console::MemoryStream stream;
        ColorWriter out(stream, c.choice, term_env());
        ASSERT_TRUE(write_separator(out));
        EXPECT_EQ(stream.contents(), c.want);
        EXPECT_EQ(stream.flushes(), 1);
    }
}

}  // namespace
}  // namespace kx::git
