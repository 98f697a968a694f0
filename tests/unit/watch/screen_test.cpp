#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/watch/screen.h"
#include "commands/watch/sgr.h"
#include "term/escape.h"

namespace {

using kx::watch::ScreenSettings;
using kx::watch::Screens;

const std::string CLEAR = "\x1b[2J\x1b[H";
const std::string HEAD = "\x1b[0m\x1b[1m\x1b[36m";
const std::string GREEN = "\x1b[0m\x1b[32m";
const std::string RESET = "\x1b[0m";
const std::string FFFD = "\xef\xbf\xbd";

// What the second screen of a colour session shows below its header, legend
// and empty line, when the two runs printed `old_text` and `new_text`.
std::string second_body(const std::string& old_text, const std::string& new_text) {
    Screens screens(ScreenSettings{.interval = 2, .command = {"w"}, .no_diff = false, .escapes = true});
    (void)screens.next(old_text, "");
    const std::string top = CLEAR + HEAD + "Every 2s: " + RESET + "w\n" + GREEN + "green" + RESET +
                            " = changed since last run\n\n";
    const std::string& screen = screens.next(new_text, "");
    return screen.starts_with(top) ? screen.substr(top.size()) : "no header: " + screen.substr(0, 100);
}

TEST(OutputText, StdoutThenStderrDecodedWithOneFinalLineFeedDropped) {
    struct Case {
        std::string out, err, expected;
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"a\n", "", "a"},
        {"a\n\n", "", "a\n"},
        {"", "only error\n", "only error"},
        {"out", "err", "outerr"},
        {"out\n", "err\n", "out\nerr"},
        {"a\xff" "b", "", "a" + FFFD + "b"},
        {"cut \xe6\x97", "\x97", "cut " + FFFD + FFFD},  // each stream decoded on its own
        {"\xe6\x97\xa5\n", "", "\xe6\x97\xa5"},
        // Nothing but colour may drive the terminal: titles, clears, cursor
        // moves and modes, bells and carriage returns go; colour, tabs and
        // line feeds stay.
        {"\x1b]0;pwned\x07name\n", "", "name"},
        {"a\x1b[2J\x1b[Hb\x1b[?25l\x1b[?2004hc\n", "", "abc"},
        {"\x1b[1;31mred\x1b[0m\tx\ny\n", "", "\x1b[1;31mred\x1b[0m\tx\ny"},
        {"bell\x07 cr\r del\x7f", "\x1bPq#0\x1b\\err", "bell cr delerr"},
        {"c1 \xc2\x9b" "1m\xc2\x9d" "0;t\xc2\x9c", "", "c1 1m0;t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx::watch::output_text(c.out, c.err), c.expected) << "out=" << c.out << " err=" << c.err;
}

// A scripted run of screens on a colour terminal: the first without legend or
// green; then seconds ticking (only the new characters green); then lines
// added with nothing removed (wholly green); then a block where each added
// line is compared with the removed line in the same place, the extra one
// wholly green; then a line from standard error that lost one character and
// gained another.
TEST(Screens, ColourSessionHighlightsOnlyNewCharacters) {
    Screens screens(ScreenSettings{.interval = 1, .command = {"date", "+%S"}, .no_diff = false, .escapes = true});
    const std::string header = CLEAR + HEAD + "Every 1s: " + RESET + "date +%S\n";
    const std::string legend = GREEN + "green" + RESET + " = changed since last run\n";
    auto plain = [&](const std::string& text) { return RESET + text + GREEN + RESET + "\n"; };
    auto grown = [&](const std::string& kept, const std::string& added) {
        return RESET + kept + RESET + GREEN + added + RESET + "\n";
    };

    EXPECT_EQ(screens.next("12:30:59\nsame\n", ""), header + "\n" + RESET + "12:30:59\nsame\n" + RESET);

    EXPECT_EQ(screens.next("12:31:00\nsame\n", ""),
              header + legend + "\n" +
                  (RESET + "12:3" + GREEN + "1" + RESET + RESET + ":" + RESET + GREEN + "00" + RESET + "\n") +
                  plain("same") + RESET);

    EXPECT_EQ(screens.next("12:31:00\nalpha\nbeta\nsame\n", ""),
              header + legend + "\n" + plain("12:31:00") + GREEN + "alpha\n" + GREEN + "beta\n" + plain("same") +
                  RESET);

    EXPECT_EQ(screens.next("12:31:00\nalpha2\nbeta2\nextra\nsame\n", ""),
              header + legend + "\n" + plain("12:31:00") + grown("alpha", "2") + grown("beta", "2") + GREEN +
                  "extra\n" + plain("same") + RESET);

    EXPECT_EQ(screens.next("12:31:00\nalpha2\nbeta2\nextra\n", "sane\n"),
              header + legend + "\n" + plain("12:31:00") + plain("alpha2") + plain("beta2") + plain("extra") +
                  (RESET + "sa" + GREEN + "n" + RESET + RESET + "e" + GREEN + RESET + "\n") + RESET);
}

// Changed lines meet their own old text: the k-th added line of a block is
// compared with the k-th removed line of the same block, never with one
// from an earlier block, and added lines past the removed ones are wholly
// green.
TEST(Screens, ChangedLinesArePairedInOrderWithinTheirBlock) {
    struct Case {
        const char* name;
        std::string old_text, new_text, body;
    };
    const std::string g = GREEN, r = RESET;
    auto plain = [&](const std::string& text) { return r + text + g + r + "\n"; };
    const std::vector<Case> cases = {
        {"two adjacent lines", "cpu=10\nmem=20", "cpu=11\nmem=21",
         r + "cpu=1" + r + g + "1" + r + "\n" + r + "mem=2" + r + g + "1" + r + "\n"},
        {"more added than removed", "a1\nz", "a2\nb\nc\nz",
         r + "a" + r + g + "2" + r + "\n" + g + "b\n" + g + "c\n" + plain("z")},
        {"more removed than added", "a1\nb1\nz", "a2\nz", r + "a" + r + g + "2" + r + "\n" + plain("z")},
        {"a removed line is not taken by a later block", "x1\nsame\nnew", "same\ny1\nnew",
         plain("same") + g + "y1\n" + plain("new")},
    };
    for (const auto& c : cases) EXPECT_EQ(second_body(c.old_text, c.new_text), c.body + RESET) << c.name;
}

// The command's own colours survive the comparison: an SGR sequence is never
// split or shown as changed text, a character whose colour alone changed is
// plain, the colour in effect is set again after a green run, and it carries
// over to the next lines as on a terminal.
TEST(Screens, CommandColoursAreKeptAndNeverHighlighted) {
    const std::string g = GREEN, r = RESET;
    const std::string red = "\x1b[31m", green = "\x1b[32m", yellow = "\x1b[33m", blue = "\x1b[34m";
    struct Case {
        const char* name;
        std::string old_text, new_text, body;
    };
    const std::vector<Case> cases = {
        {"status turns from red FAIL to green PASS", "status: " + red + "FAIL" + r, "status: " + green + "PASS" + r,
         r + "status: " + green + g + "P" + r + r + green + "A" + r + g + "SS" + r + "\n"},
        {"only the colour changed", red + "FAIL" + r, green + "FAIL" + r,
         r + green + "FAIL" + r + g + r + "\n"},
        {"colour set again after a green run", blue + "ab cd", blue + "aX cd",
         r + blue + "a" + g + "X" + r + r + blue + " cd" + g + r + "\n"},
        {"colour carries to the next lines", yellow + "warn 1\nline two", yellow + "warn 2\nline two",
         r + yellow + "warn " + r + g + "2" + r + "\n" + r + yellow + "line two" + g + r + "\n"},
        {"a wholly new line shows no sequence as text", "a", "a\n" + red + "new" + r + "\nb",
         r + "a" + g + r + "\n" + g + "new\n" + g + "b\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(second_body(c.old_text, c.new_text), c.body + RESET) << c.name;
}

// Where the exact character comparison is not made: a line past the length
// bound is compared by its common start and end, its middle all changed; a
// long stretch that shares almost no character pairs with the old one was
// replaced and is all changed; an edited long stretch is still compared.
TEST(Screens, LongAndReplacedStretchesAreMarkedWhole) {
    const std::string g = GREEN, r = RESET;
    const std::string x(6000, 'x');
    struct Case {
        const char* name;
        std::string old_line, new_line, body;
    };
    const std::vector<Case> cases = {
        {"a long line with two edits far apart", "S" + x + "A" + x + "BE", "S" + x + "a" + x + "bE",
         r + "S" + x + g + "a" + x + "b" + r + r + "E" + g + r},
        {"a short line with the same edits", "SxxAxxBE", "SxxaxxbE",
         r + "Sxx" + g + "a" + r + r + "xx" + g + "b" + r + r + "E" + g + r},
        {"a replaced stretch", "id: abcdefghijklmnopqrst.", "id: tsrqponmlkjihgfedcba.",
         r + "id: " + g + "tsrqponmlkjihgfedcba" + r + r + "." + g + r},
        {"an edited long stretch", "id=1 aaaa bbbb cccc dddd eeee", "id=2 aaaa bbbX cccc dddY eeee",
         r + "id=" + g + "2" + r + r + " aaaa bbb" + g + "X" + r + r + " cccc ddd" + g + "Y" + r + r + " eeee" +
             g + r},
    };
    for (const auto& c : cases) {
        // Compared as a whole without printing megabytes on failure.
        const std::string body = second_body(c.old_line, c.new_line);
        EXPECT_TRUE(body == c.body + "\n" + RESET) << c.name << ": " << body.substr(0, 300);
    }
}

// One changed line against the line it replaces: plain runs after a reset,
// green runs closed by a reset, the line closed by the empty other kind.
TEST(Screens, ChangedLineRuns) {
    struct Case {
        std::string old_line, new_line, expected;
    };
    const std::vector<Case> cases = {
        {"abc", "xyz", RESET + GREEN + "xyz" + RESET},
        {"ab", "Xab", GREEN + "X" + RESET + RESET + "ab" + GREEN + RESET},
        {"ab", "abX", RESET + "ab" + RESET + GREEN + "X" + RESET},
        {"abc", "ac", RESET + "ac" + GREEN + RESET},
        {"abc", "", RESET + GREEN + RESET},
        {"aXbYc", "a1b2c",
         RESET + "a" + GREEN + "1" + RESET + RESET + "b" + GREEN + "2" + RESET + RESET + "c" + GREEN + RESET},
        {"été", "étè", RESET + "ét" + RESET + GREEN + "è" + RESET},
        {"日本語", "日本人語", RESET + "日本" + GREEN + "人" + RESET + RESET + "語" + GREEN + RESET},
    };
    for (const auto& c : cases)
        EXPECT_EQ(second_body(c.old_line, c.new_line), c.expected + "\n" + RESET) << c.old_line << " -> " << c.new_line;
}

// Without colour (standard output not a terminal) a screen is the clear
// sequence, the header, the legend from the second screen on unless diffs
// are off, an empty line and the output text: removed lines never show.
TEST(Screens, PlainSessionsShowTheTextAsIs) {
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"one\ntwo\n", ""}, {"one\n2\n", "warn\n"}, {"", ""}, {"x\n\n", ""}};
    const std::vector<std::string> texts = {"one\ntwo", "one\n2\nwarn", "", "x\n"};
    for (bool no_diff : {false, true}) {
        Screens screens(
            ScreenSettings{.interval = 0, .command = {"ls", "-l", "a b"}, .no_diff = no_diff, .escapes = false});
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const std::string legend = (k > 0 && !no_diff) ? "green = changed since last run\n" : "";
            EXPECT_EQ(screens.next(runs[k].first, runs[k].second),
                      CLEAR + "Every 0s: ls -l a b\n" + legend + "\n" + texts[k] + "\n")
                << "screen " << k << (no_diff ? " without diffs" : "");
        }
    }
}

// The command's words are shown as text: a file name holding a title
// sequence or a bad byte cannot drive the terminal from the header.
TEST(Screens, HeaderShowsTheCommandAsText) {
    Screens screens(ScreenSettings{
        .interval = 1, .command = {"cat", "\x1b]0;owned\x07x\x1b[2J", "caf\xe9"}, .no_diff = true, .escapes = false});
    EXPECT_EQ(screens.next("a\n", ""), CLEAR + "Every 1s: cat x caf\xef\xbf\xbd\n\na\n");
}

// With diffs off and colour on, every screen shows the text after one reset
// and never any green.
TEST(Screens, NoDiffNeverShowsGreen) {
    Screens screens(ScreenSettings{.interval = 5, .command = {"uptime"}, .no_diff = true, .escapes = true});
    for (const std::string out : {"a\n", "b\n", "b\nc\n"}) {
        std::string text = out;
        text.pop_back();
        EXPECT_EQ(screens.next(out, ""), CLEAR + HEAD + "Every 5s: " + RESET + "uptime\n\n" + RESET + text + "\n" + RESET);
    }
}

}  // namespace

namespace {

// Every escape sequence in `bytes` is an SGR one; no control character but
// line feed and tab.
bool only_colours(std::string_view bytes) {
    for (std::size_t k = 0; k < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        if (c == 0x1b) {
            const auto sequence = kx::term::scan_escape(bytes.substr(k));
            if (sequence.kind != kx::term::EscapeSequence::Kind::Sgr) return false;
            k += sequence.length;
            continue;
        }
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return false;
        ++k;
    }
    return true;
}

}  // namespace

// Random outputs made of text, colours, other escape sequences, control
// characters and broken UTF-8, run after run: every screen writes only
// colours besides its own clear, and shows exactly the current output's
// characters, in order, whatever was compared with what.
TEST(Screens, RandomOutputsShowTheirTextAndOnlyColours) {
    const std::vector<std::string> pieces = {
        "a", "b", "ab", "xyz ", "é", "日本", "\n", "\n", "\t", "0123456789abcdef", "\x1b[31m", "\x1b[0m", "\x1b[1;32m",
        "\x1b[m", "\x1b]0;t\x07", "\x1b[2J", "\x1b[?25l", "\x1bP1$r\x1b\\", "\r", "\x07", "\x7f", "\xc2\x9b", "\xff",
        "\xe6\x97", "\x1b", "\x1b[", "\x1b[38;5;208m"};
    std::mt19937 rng(14);
    for (bool escapes : {true, false}) {
        Screens screens(ScreenSettings{.interval = 0, .command = {"w"}, .no_diff = false, .escapes = escapes});
        std::string previous;
        for (int run = 0; run < 400; ++run) {
            std::string out = previous;
            // Mostly small edits of the previous output, sometimes a new one.
            if (run % 10 == 0) out.clear();
            for (int k = static_cast<int>(rng() % 12); k > 0; --k) {
                const std::size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
                if (rng() % 3 == 0 && at < out.size()) out.erase(at, 1 + rng() % 4);
                else out.insert(at, pieces[rng() % pieces.size()]);
            }
            previous = out;
            const std::string& screen = screens.next(out, "");
            ASSERT_TRUE(screen.starts_with(CLEAR));
            const std::string_view rest = std::string_view(screen).substr(CLEAR.size());
            ASSERT_TRUE(only_colours(rest)) << "run " << run;
            // Below the header (and legend) and the empty line.
            const std::size_t body = rest.find("\n\n") + 2;
            std::string shown, expected;
            kx::watch::strip_sgr(rest.substr(body), shown);
            kx::watch::strip_sgr(kx::watch::output_text(out, "") + "\n", expected);
            ASSERT_EQ(shown, expected) << "run " << run << (escapes ? " in colour" : "");
        }
    }
}
