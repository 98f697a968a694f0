/*
 * Tests the ANSI parser. ansi_to_text turns text with escape sequences into lines of styled spans:
 * it keeps SGR styling, drops other controls, and fails with the byte offset of the first
 * malformed sequence, which parse_ansi also reports. The describe helpers render each parsed line
 * as one string with its styled runs marked, so every case is a list of expected strings.
 */
#include "term/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

namespace kx::term {
namespace {

using namespace std::string_literals;

// Indexed colours print as their number, RGB colours as six hex digits, and any other kind as
// reset.
std::string color_name(const Color& c) {
    if (c.kind == Color::Kind::Indexed) return fmt::format("{}", c.index);
    if (c.kind == Color::Kind::Rgb) return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b);
    return "reset";
}

// A line as text with each styled run marked, e.g. "ok <fg1,bold>err</>".
std::string describe(const Line& line) {
    // Modifiers are listed in this fixed order whatever order the escape set them in, so "7;9" and
    // "9;7" both render as reverse,crossed.
    constexpr std::pair<Modifiers, const char*> NAMES[] = {
        {modifier::BOLD, "bold"},         {modifier::DIM, "dim"},           {modifier::ITALIC, "italic"},
        {modifier::UNDERLINED, "under"},  {modifier::SLOW_BLINK, "blink"},  {modifier::RAPID_BLINK, "rapid"},
        {modifier::REVERSED, "reverse"},  {modifier::HIDDEN, "hidden"},     {modifier::CROSSED_OUT, "crossed"}};
    std::string out;
    for (const Span& span : line.spans) {
        // A span in the default style is written without markers.
        if (span.style == Style{}) {
            out += span.content;
            continue;
        }
        std::vector<std::string> attrs;
        // The foreground comes first, then the background, then the modifiers, which is why the
        // bright case yields fg15,bg8.
        if (span.style.fg) attrs.push_back("fg" + color_name(*span.style.fg));
        if (span.style.bg) attrs.push_back("bg" + color_name(*span.style.bg));
        for (const auto& [bit, name] : NAMES)
            if (span.style.add & bit) attrs.push_back(name);
        out += fmt::format("<{}>{}</>", fmt::join(attrs, ","), span.content);
    }
    return out;
}

std::vector<std::string> describe(const Text& text) {
    std::vector<std::string> out;
    for (const Line& line : text.lines) out.push_back(describe(line));
    return out;
}

struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
};

TEST(AnsiToText, TurnsSgrIntoStyles) {
    // These cases show that parameters can be split by ; or by :, and that an empty field reads as
    // 0. A newline ends a line but not the style, a trailing newline adds a final empty line, and
    // adjacent runs in the same style merge into one span.
    const std::vector<Case> cases = {
        {"plain text", "hello world", {"hello world"}},
        {"lines, the last one empty", "a\nb\n", {"a", "b", ""}},
        {"the 8 colours and reset", "\x1b[31mred\x1b[0m plain \x1b[42mon green\x1b[m.",
         {"<fg1>red</> plain <bg2>on green</>."}},
        {"bright colours", "\x1b[90ma\x1b[97mb\x1b[100mc", {"<fg8>a</><fg15>b</><fg15,bg8>c</>"}},
        {"256 and 24-bit colours, both separators",
         "\x1b[38;5;208mo\x1b[48;2;1;2;3mr\x1b[38:2::255:0:10mg\x1b[38:5:7;48:2:9:8:7mw",
         {"<fg208>o</><fg208,bg#010203>r</><fg#ff000a,bg#010203>g</><fg7,bg#090807>w</>"}},
        {"attributes on and off", "\x1b[1;2;3;4mA\x1b[22mB\x1b[23;24mC\x1b[7;9mD\x1b[27;29mE",
         {"<bold,dim,italic,under>A</><italic,under>B</>C<reverse,crossed>D</>E"}},
        {"default colours 39 and 49", "\x1b[31;44mx\x1b[39my\x1b[49mz", {"<fg1,bg4>x</><bg4>y</>z"}},
        {"style carries over to the next line", "\x1b[32mok\nstill\x1b[0m\nplain",
         {"<fg2>ok</>", "<fg2>still</>", "plain"}},
        {"empty parameters read as 0", "\x1b[1m\x1b[;32mx", {"<fg2>x</>"}},
        {"underline kinds", "\x1b[4:3mcurly\x1b[4:0m none \x1b[21mdouble", {"<under>curly</> none <under>double</>"}},
        {"unknown numbers and the underline colour are ignored", "\x1b[53;58;5;9;1mx", {"<bold>x</>"}},
        {"repeating a style keeps one span", "\x1b[31ma\x1b[31mb", {"<fg1>ab</>"}},
    };
    for (const Case& c : cases) {
        Result<Text> text = ansi_to_text(c.input);
        // The ASSERT stops a failing case before *text is read.
        ASSERT_TRUE(text) << c.what << ": " << text.error().message();
        EXPECT_EQ(describe(*text), c.lines) << c.what;
    }
}

TEST(AnsiToText, DropsEveryOtherControl) {
    // In the C0 case, carriage return, BEL, backspace, DEL and NUL are removed while tab is kept.
    // The s suffix keeps the NUL byte inside the std::string instead of ending the literal there.
    const std::vector<Case> cases = {
        {"cursor moves and clears", "a\x1b[2J\x1b[H\x1b[10;20Hb\x1b[K\x1b[3A\x1b[?25l\x1b[?1049hc", {"abc"}},
        {"window title by BEL and by ST", "x\x1b]0;owned\x07y\x1b]2;owned\x1b\\z", {"xyz"}},
        {"clipboard write and hyperlink", "\x1b]52;c;ZXZpbA==\x07" "a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\",
         {"alink"}},
        {"DCS, SOS, PM, APC", "1\x1bPq#0\x1b\\2\x1bXs\x07" "3\x1b^p\x1b\\4\x1b_a\x1b\\5", {"12345"}},
        {"OSC ended by a C1 ST", "a\x1b]0;t\xc2\x9c" "b", {"ab"}},
        {"two-byte and charset escapes", "a\x1b" "7b\x1b" "8c\x1b" "cd\x1b(Be\x1b#8f", {"abcdef"}},
        {"private and intermediate CSI ending in m is not SGR", "\x1b[>4;1ma\x1b[?1mb\x1b[1 mc", {"abc"}},
        {"C0 controls other than tab and newline", "a\rb\x07" "c\x08" "d\x7f" "e\tf\x00g"s, {"abcde\tfg"}},
        {"C1 controls written as UTF-8", "a\xc2\x9b" "31mb\xc2\x85" "c", {"a31mbc"}},
        {"invalid UTF-8 becomes U+FFFD", "a\xff" "b\xe2\x82", {"a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd"}},
    };
    for (const Case& c : cases) {
        Result<Text> text = ansi_to_text(c.input);
        ASSERT_TRUE(text) << c.what << ": " << text.error().message();
        EXPECT_EQ(describe(*text), c.lines) << c.what;
    }
}

TEST(AnsiToText, RejectsMalformedSequences) {
    struct Bad {
        const char* what;
        std::string input;
        std::size_t at;
    };
    // at is the index of the ESC that opens the bad sequence, not of the byte at fault. In the
    // control-byte case the ESC is at 1 while the BEL is at 4.
    const std::vector<Bad> cases = {
        {"esc at the end", "abc\x1b", 3},
        {"CSI cut by the end", "ab\x1b[31", 2},
        {"CSI cut by a newline", "\x1b[31\nx", 0},
        {"CSI with a control byte inside", "x\x1b[3\x07" "1m", 1},
        {"OSC never ended", "a\x1b]0;title", 1},
        {"OSC cut by a newline", "a\x1b]0;title\nb\x07", 1},
        {"OSC with a stray esc", "a\x1b]0;t\x1b[31m", 1},
        {"256-colour without its index", "\x1b[38;5m", 0},
        {"24-bit colour with a component missing", "ok\x1b[48;2;1;2m", 2},
        {"colour component out of range", "\x1b[38;2;256;0;0m", 0},
        {"colour index out of range", "\x1b[38;5;300m", 0},
        {"unknown colour kind", "\x1b[38;7;1m", 0},
        {"huge number", "\x1b[99999999m", 0},
        {"esc then a control byte", "\x1b\x01", 0},
        {"charset escape without its final byte", "\x1b(", 0},
    };
    for (const Bad& c : cases) {
        // parse_ansi reports the position as a field, while ansi_to_text turns the same position
        // into its error message.
        EXPECT_EQ(parse_ansi(c.input).malformed_at, std::optional<std::size_t>(c.at)) << c.what;
        Result<Text> text = ansi_to_text(c.input);
        ASSERT_FALSE(text) << c.what;
        EXPECT_EQ(text.error().message(), fmt::format("malformed escape sequence at byte {}", c.at)) << c.what;
    }
}

}  // namespace
}  // namespace kx::term
