/*
 * Checks the colour rules and the exact bytes of the colour helpers: whether escapes are enabled
 * for a choice and environment, the escape order of a text style, the status lines written to a
 * console's error stream, spinner message colouring, and the Colors writer on standard output.
 * Most cases run against MemoryStream doubles, which record bytes, write counts and flush counts,
 * can claim to be a terminal or not, and can be told to fail. env_of supplies the environment that
 * a Console consults. The last test redirects the process's real standard error to a
 * pseudo-terminal and then to a pipe.
 */
#include "utils/colors.h"

#include <gtest/gtest.h>

#include "std_capture.h"

using kx::colors::Color;
using kx::colors::ColorChoice;
using kx::colors::SpinnerColor;
using kx::colors::TextStyle;
using kx::console::Console;
using kx::console::MemoryStream;
using kx::testing::env_of;

namespace {

// An environment under which the Auto choice turns colour on, for tests that need escapes.
const auto COLOR_TERM = env_of({{"TERM", "xterm-256color"}});

// The table shows that Always ignores NO_COLOR and Never ignores TERM. Under Auto, TERM must be
// set and not exactly "dumb" (an empty TERM counts as set), and any NO_COLOR, even "" or "0",
// turns colour off.
TEST(EscapesEnabled, FollowsChoiceTermAndNoColor) {
    struct Case {
        ColorChoice choice;
        std::map<std::string, std::string> env;
        bool on;
    };
    const Case cases[] = {
        {ColorChoice::Always, {}, true},
        {ColorChoice::Always, {{"NO_COLOR", "1"}}, true},
        {ColorChoice::Never, {{"TERM", "xterm"}}, false},
        {ColorChoice::Auto, {{"TERM", "xterm"}}, true},
        {ColorChoice::Auto, {}, false},
        {ColorChoice::Auto, {{"TERM", "dumb"}}, false},
        {ColorChoice::Auto, {{"TERM", "dumber"}}, true},
        {ColorChoice::Auto, {{"TERM", ""}}, true},
        {ColorChoice::Auto, {{"TERM", "xterm"}, {"NO_COLOR", ""}}, false},
        {ColorChoice::Auto, {{"TERM", "xterm"}, {"NO_COLOR", "0"}}, false},
    };
    for (const auto& c : cases) {
        // The failure message prints the choice as an integer and only whether TERM was present.
        EXPECT_EQ(kx::colors::escapes_enabled(c.choice, env_of(c.env)), c.on)
            << "choice " << static_cast<int>(c.choice) << ", TERM " << c.env.count("TERM");
    }
}

// Escapes come out as reset, then bold, then the foreground colour. A default style produces no
// bytes at all.
TEST(StyleEscapes, ResetThenBoldThenColour) {
    struct Case {
        TextStyle style;
        std::string bytes;
    };
    const Case cases[] = {
        {{}, ""},
        {{.reset = true, .fg = Color::Green}, "\x1b[0m\x1b[32m"},
        {{.reset = true, .bold = true, .fg = Color::Cyan}, "\x1b[0m\x1b[1m\x1b[36m"},
        {{.bold = true}, "\x1b[1m"},
        {{.fg = Color::Black}, "\x1b[30m"},
        {{.fg = Color::Red}, "\x1b[31m"},
        {{.fg = Color::Yellow}, "\x1b[33m"},
        {{.fg = Color::Blue}, "\x1b[34m"},
        {{.fg = Color::Magenta}, "\x1b[35m"},
        {{.fg = Color::White}, "\x1b[37m"},
    };
    for (const auto& c : cases) EXPECT_EQ(kx::colors::style_escapes(c.style), c.bytes);
}

enum class Fn { Success, Failure, ReplaceLine };

// Lets one table drive all three status printers.
void call(Fn fn, const Console& console, std::string_view message) {
    switch (fn) {
        case Fn::Success: kx::colors::print_success_message(console, message); break;
        case Fn::Failure: kx::colors::print_failure_message(console, message); break;
        case Fn::ReplaceLine: kx::colors::print_success_message_replace_line(console, message); break;
    }
}

// Colour needs the error stream to be a terminal and the environment rules of escapes_enabled. The
// "\r\x1b[K" that clears the line is written even when colour is off. Nothing ever goes to
// standard output, and each call flushes at least once.
TEST(StatusLines, BytesByStreamAndEnvironment) {
    struct Case {
        const char* name;
        Fn fn;
        bool terminal;
        std::map<std::string, std::string> env;
        std::string message;
        std::string bytes;
    };
    const std::map<std::string, std::string> term = {{"TERM", "xterm"}};
    const Case cases[] = {
        {"success on a colour terminal", Fn::Success, true, term, "Pulled main",
         "\x1b[0m\x1b[32m✓ Pulled main\n\x1b[0m"},
        {"failure on a colour terminal", Fn::Failure, true, term, "Failed", "\x1b[0m\x1b[31m✗ Failed\n\x1b[0m"},
        {"failure to a file", Fn::Failure, false, term, "uv sync failed", "✗ uv sync failed\n"},
        {"success to a file", Fn::Success, false, term, "ok", "✓ ok\n"},
        {"TERM unset on a terminal", Fn::Success, true, {}, "ok", "✓ ok\n"},
        {"TERM dumb on a terminal", Fn::Failure, true, {{"TERM", "dumb"}}, "no", "✗ no\n"},
        {"NO_COLOR empty on a terminal", Fn::Success, true, {{"TERM", "xterm"}, {"NO_COLOR", ""}}, "ok", "✓ ok\n"},
        {"empty message", Fn::Success, false, term, "", "✓ \n"},
        {"replace line on a terminal", Fn::ReplaceLine, true, term, "Fetched",
         "\r\x1b[K\x1b[0m\x1b[32m✓ Fetched\n\x1b[0m"},
        {"replace line on a pipe keeps the erase", Fn::ReplaceLine, false, term, "Fetched",
         "\r\x1b[K✓ Fetched\n"},
        {"replace line with NO_COLOR keeps the erase", Fn::ReplaceLine, true,
         {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, "x", "\r\x1b[K✓ x\n"},
    };
    for (const auto& c : cases) {
        // Standard output is always a terminal while the error stream varies, so the rows show
        // that the decision follows the stream being written.
        MemoryStream out(true), err(c.terminal);
        call(c.fn, Console{out, err, env_of(c.env)}, c.message);
        EXPECT_EQ(err.contents(), c.bytes) << c.name;
        EXPECT_EQ(out.contents(), "") << c.name;
        EXPECT_GE(err.flushes(), 1) << c.name;
    }
}

TEST(StatusLines, FailedWritesDoNotSkipTheReset) {
    // The style, the text, the reset and the flush are attempted in turn
    // whatever failed before them.
    struct Case {
        int failing_write;
        std::string bytes;
    };
    // Each row drops the bytes of one write: index 0 loses the style, 1 the "✓ done\n" text, and 2
    // the closing reset. Every row still records three write attempts and one flush.
    const Case cases[] = {
        {0, "✓ done\n\x1b[0m"},
        {1, "\x1b[0m\x1b[32m\x1b[0m"},
        {2, "\x1b[0m\x1b[32m✓ done\n"},
    };
    for (const auto& c : cases) {
        MemoryStream out(true), err(true);
        err.fail_write(c.failing_write);
        err.fail_flushes();
        kx::colors::print_success_message(Console{out, err, COLOR_TERM}, "done");
        EXPECT_EQ(err.contents(), c.bytes) << "failing write " << c.failing_write;
        EXPECT_EQ(err.writes(), 3);
        EXPECT_EQ(err.flushes(), 1);
    }
}

// Only blue, green, red, yellow and cyan get their own code. White, black, magenta and a custom
// RGB colour all fall back to \x1b[0m, and a reset always closes the message.
TEST(ColorizeSpinnerMessage, EscapeByColourOnATerminalOnly) {
    struct Case {
        SpinnerColor color;
        std::string wrapped;
    };
    const Case cases[] = {
        {SpinnerColor::Blue, "\x1b[34mPulling\x1b[0m"},
        {SpinnerColor::Green, "\x1b[32mPulling\x1b[0m"},
        {SpinnerColor::Red, "\x1b[31mPulling\x1b[0m"},
        {SpinnerColor::Yellow, "\x1b[33mPulling\x1b[0m"},
        {SpinnerColor::Cyan, "\x1b[36mPulling\x1b[0m"},
        {SpinnerColor::White, "\x1b[0mPulling\x1b[0m"},
        {SpinnerColor::Black, "\x1b[0mPulling\x1b[0m"},
        {SpinnerColor::Magenta, "\x1b[0mPulling\x1b[0m"},
        {SpinnerColor::custom(10, 20, 30), "\x1b[0mPulling\x1b[0m"},
    };
    // The stream passed second decides; tty stands for a terminal and file for anything else.
    MemoryStream out(false), tty(true), file(false);
    // TERM and NO_COLOR play no part: only the terminal test decides.
    const auto env = env_of({{"NO_COLOR", ""}, {"TERM", "dumb"}});
    for (const auto& c : cases) {
        EXPECT_EQ(kx::colors::colorize_spinner_message(Console{out, tty, env}, "Pulling", c.color), c.wrapped);
        EXPECT_EQ(kx::colors::colorize_spinner_message(Console{out, file, env}, "Pulling", c.color), "Pulling");
    }
}

// Colour appears only when standard output is a terminal and NO_COLOR is unset. Every Colors call
// reports success, and standard error stays empty.
TEST(Colors, GreenAndFlushOnStandardOutput) {
    struct Case {
        bool terminal;
        std::map<std::string, std::string> env;
        std::string bytes;
    };
    const Case cases[] = {
        {true, {{"TERM", "xterm"}}, "\x1b[0m\x1b[32mmain\x1b[0m\n"},
        {true, {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, "main\n"},
        {false, {{"TERM", "xterm"}}, "main\n"},
    };
    for (const auto& c : cases) {
        MemoryStream out(c.terminal), err(true);
        kx::colors::Colors colors(Console{out, err, env_of(c.env)});
        EXPECT_TRUE(colors.green().has_value());
        EXPECT_TRUE(colors.print("{}", "main").has_value());
        EXPECT_TRUE(colors.reset().has_value());
        EXPECT_TRUE(colors.write("\n").has_value());
        EXPECT_TRUE(colors.flush().has_value());
        EXPECT_EQ(out.contents(), c.bytes);
        EXPECT_EQ(err.contents(), "");
    }
}

// The first write fails, so green() hands back the stream's error with an OS-style message. A
// failing flush is also returned as an error.
TEST(Colors, ReturnsTheStreamErrors) {
    MemoryStream out(true), err(true);
    out.fail_write(0);
    out.fail_flushes();
    kx::colors::Colors colors(Console{out, err, COLOR_TERM});
    auto green = colors.green();
    ASSERT_FALSE(green.has_value());
    EXPECT_EQ(green.error().message(), "Broken pipe (os error 32)");
    EXPECT_FALSE(colors.flush().has_value());
}

// The real standard error, on a pseudo-terminal and on a pipe.
TEST(StatusLinesOnRealStreams, TerminalGetsEscapesPipeGetsPlainText) {
    // TERM is set and NO_COLOR is removed, so the overloads without a Console enable colour on the
    // terminal.
    kx::testing::ScopedEnv term("TERM", "xterm-256color");
    kx::testing::ScopedEnv no_color("NO_COLOR", std::nullopt);
    {
        kx::testing::Pty pty;
        // These overloads write to file descriptor 2. Restoring it before reading keeps later
        // output off the pty.
        kx::testing::Redirect to_pty(2, pty.slave());
        kx::colors::print_success_message_replace_line("Checked out main");
        kx::colors::print_failure_message("git pull failed");
        to_pty.restore();
        // The terminal's own output processing turns "\n" into "\r\n".
        EXPECT_EQ(pty.read_all(),
                  "\r\x1b[K\x1b[0m\x1b[32m✓ Checked out main\r\n\x1b[0m"
                  "\x1b[0m\x1b[31m✗ git pull failed\r\n\x1b[0m");
    }
    {
        kx::testing::Pipe pipe;
        kx::testing::Redirect to_pipe(2, pipe.write_end());
        kx::colors::print_success_message_replace_line("Checked out main");
        kx::colors::print_failure_message("git pull failed");
        to_pipe.restore();
        // On a pipe there is no colour but the line erase is still written, and "\n" passes
        // through unchanged.
        EXPECT_EQ(pipe.read_all(), "\r\x1b[K✓ Checked out main\n✗ git pull failed\n");
    }
}

}  // namespace
