/*
 * Tests the single-line spinner: when it is suppressed, whether its frame is coloured, the exact
 * bytes of each animation step, the thread behind Spinner, and the helpers that run a Command
 * under a spinner and print a completion line. Console bundles standard output, standard error and
 * an environment, so each case builds MemoryStreams marked terminal or not, plus an environment
 * map. split_spinner rebuilds the animation with SpinnerAnimation to strip any number of ticks and
 * the final erase from what was written. Timing-dependent tests then compare only the bytes that
 * follow.
 */
#include "utils/spinner.h"

#include <chrono>

#include <gtest/gtest.h>

#include "std_capture.h"

using kx::colors::SpinnerColor;
using kx::console::Console;
using kx::console::MemoryStream;
using kx::proc::Command;
using kx::spinner::SpinnerAnimation;
using kx::testing::env_of;

namespace {

using Env = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

// Only standard output decides. NO_SPINNER with any text value suppresses, empty or "0" included,
// while a value that is not valid text counts as unset.
TEST(SpinnerSuppressed, NoSpinnerThenStandardOutput) {
    struct Case {
        Env env;
        bool stdout_terminal;
        bool suppressed;
    };
    const Case cases[] = {
        {{}, true, false},
        {{}, false, true},
        {{{"NO_SPINNER", ""}}, true, true},
        {{{"NO_SPINNER", "0"}}, true, true},
        {{{"NO_SPINNER", "1"}}, true, true},
        {{{"NO_SPINNER", "\xff\xfe"}}, true, false},  // not text: as if unset
        {{{"NO_SPINNER", "\xff\xfe"}}, false, true},
    };
    for (const auto& c : cases) {
        // Standard error is never asked, though the spinner draws there.
        MemoryStream out(c.stdout_terminal), err(!c.stdout_terminal);
        EXPECT_EQ(kx::spinner::spinner_suppressed(Console{out, err, env_of(c.env)}), c.suppressed)
            << "stdout terminal " << c.stdout_terminal << ", NO_SPINNER " << c.env.count("NO_SPINNER");
    }
}

TEST(FrameColor, CliColorRules) {
    struct Case {
        Env env;
        bool stdout_terminal;
        bool on;
    };
    // CLICOLOR_FORCE with any value but "0", empty included, turns colour on even on a pipe and
    // over NO_COLOR. Set to "0", it falls back to the terminal check. NO_COLOR even when empty, or
    // CLICOLOR "0", turns colour off on a terminal.
    const Case cases[] = {
        {{}, true, true},
        {{}, false, false},
        {{{"CLICOLOR", "0"}}, true, false},
        {{{"CLICOLOR", "1"}}, true, true},
        {{{"NO_COLOR", ""}}, true, false},
        {{{"CLICOLOR_FORCE", "1"}}, false, true},
        {{{"CLICOLOR_FORCE", ""}, {"NO_COLOR", "1"}}, false, true},
        {{{"CLICOLOR_FORCE", "0"}}, false, false},
        {{{"CLICOLOR_FORCE", "0"}}, true, true},
    };
    for (const auto& c : cases) {
        MemoryStream out(c.stdout_terminal), err(true);
        EXPECT_EQ(kx::spinner::frame_color_enabled(Console{out, err, env_of(c.env)}), c.on)
            << "stdout terminal " << c.stdout_terminal;
    }
}

TEST(SpinnerAnimation, ErasesByBytesAndCyclesTheEightFrames) {
    SpinnerAnimation plain("Pulling", SpinnerColor::Cyan, false);
    // The first frame has nothing to erase, so it is only two carriage returns. Each later frame
    // first overwrites the previous output with one space per byte, not per column.
    const std::string expected[] = {
        "\r\r⬆️  Pulling",
        "\r" + std::string(15, ' ') + "\r↗️  Pulling",  // 7 bytes of frame, a space, 7 of message
        "\r" + std::string(15, ' ') + "\r➡️  Pulling",
    };
    for (const auto& e : expected) EXPECT_EQ(plain.next(std::nullopt), e);
    // Five more calls reach the eighth frame, so the next call wraps to the first.
    for (int i = 0; i < 5; ++i) plain.next(std::nullopt);
    EXPECT_EQ(plain.next(std::nullopt), "\r" + std::string(15, ' ') + "\r⬆️  Pulling") << "ninth frame is the first";
    // erase writes the same spaces as the next frame would, without drawing a new frame.
    EXPECT_EQ(plain.erase(std::nullopt), "\r" + std::string(15, ' ') + "\r");

    // painted wraps the frame in the colour escape. The message keeps its own escapes, and erase
    // counts their bytes as well, giving 27 spaces.
    SpinnerAnimation painted("\x1b[32mx\x1b[0m", SpinnerColor::Green, true);
    EXPECT_EQ(painted.next(std::nullopt), "\r\r\x1b[32m⬆️ \x1b[0m \x1b[32mx\x1b[0m");
    EXPECT_EQ(painted.erase(std::nullopt), "\r" + std::string(27, ' ') + "\r");

    // A custom colour becomes a 24-bit foreground escape with its three components.
    SpinnerAnimation custom("m", SpinnerColor::custom(1, 2, 3), true);
    EXPECT_EQ(custom.next(std::nullopt), "\r\r\x1b[38;2;1;2;3m⬆️ \x1b[0m m");
}

TEST(SpinnerAnimation, NeverWrapsOnANarrowTerminal) {
    // On a 12-column terminal neither the text nor the erasing spaces reach
    // the last column, so "\r" always returns to the spinner's own line.
    SpinnerAnimation a("Fetching all remotes", SpinnerColor::Cyan, false);
    // With a known width the output is cut to 11 columns, one short of the edge, and the erase
    // writes 11 spaces rather than the byte count.
    EXPECT_EQ(a.next(12), "\r\r⬆️  Fetchin");
    EXPECT_EQ(a.next(12), "\r" + std::string(11, ' ') + "\r↗️  Fetchin");
    EXPECT_EQ(a.erase(12), "\r" + std::string(11, ' ') + "\r");
}

// Splits what a spinner thread wrote into its animation (some number of
// ticks, then the final erase) and what follows. Returns the number of ticks
// (zero when the spinner ended before its first frame) and the rest, or -1
// when the bytes do not start with a spinner's animation.
struct Drawn {
    int ticks;
    std::string rest;
};

Drawn split_spinner(const std::string& written, const std::string& message, SpinnerColor color, bool painted,
                    std::optional<int> cols = std::nullopt) {
    // The animation is rebuilt with the same message, colour and painting, so its bytes match what
    // the spinner thread wrote.
    SpinnerAnimation a(message, color, painted);
    std::string ticks;
    Drawn found{-1, written};
    // Tries every tick count k from zero, keeping the last k for which the output starts with k
    // frames plus the erase that would follow them. The loop stops once the frames built so far
    // are longer than the output, since no longer prefix could match.
    for (int k = 0; ticks.size() <= written.size(); ++k) {
        // The copy keeps the state after k frames, so its erase is the one the spinner would write
        // then, without advancing a.
        SpinnerAnimation copy = a;
        std::string prefix = ticks + copy.erase(cols);
        if (written.starts_with(prefix)) found = {k, written.substr(prefix.size())};
        ticks += a.next(cols);
    }
    return found;
}

TEST(Spinner, ThreadDrawsEveryIntervalAndStopLeavesTheMessage) {
    MemoryStream err(true, kx::console::TermSize{80, 24});
    kx::spinner::Spinner spinner(err, "Fetching", SpinnerColor::Blue, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto before_stop = Clock::now();
    spinner.stop();
    // The timer stops before stop is called, so it measures only how long stop waits for the
    // thread.
    EXPECT_LT(Clock::now() - before_stop, std::chrono::milliseconds(75)) << "stop wakes the thread at once";
    auto drawn = split_spinner(err.contents(), "Fetching", SpinnerColor::Blue, true, 80);
    // Within 300 ms the thread must have drawn between 2 and 5 frames.
    EXPECT_GE(drawn.ticks, 2) << err.contents();
    EXPECT_LE(drawn.ticks, 5) << err.contents();
    // After the last erase, stop leaves the message alone on its line.
    EXPECT_EQ(drawn.rest, "Fetching\n");
    spinner.stop();  // a second stop writes nothing more
    EXPECT_EQ(split_spinner(err.contents(), "Fetching", SpinnerColor::Blue, true, 80).rest, "Fetching\n");
}

TEST(Spinner, ClearAndDropLeaveNothing) {
    MemoryStream err(false);
    {
        kx::spinner::Spinner spinner(err, "Pulling", SpinnerColor::Cyan, false);
        // clear erases the spinner without printing the message, so only animation bytes remain.
        spinner.clear();
    }
    EXPECT_EQ(split_spinner(err.take(), "Pulling", SpinnerColor::Cyan, false).rest, "");
    {
        kx::spinner::Spinner spinner(err, "Pulling", SpinnerColor::Cyan, false);
        // The moved-to spinner and the moved-from one, destroyed together, write only the
        // animation and its erase.
        kx::spinner::Spinner moved = std::move(spinner);
    }
    EXPECT_EQ(split_spinner(err.take(), "Pulling", SpinnerColor::Cyan, false).rest, "");
}

TEST(CreateSpinner, SuppressionAndMessageColour) {
    struct Case {
        const char* name;
        bool out_terminal;
        bool err_terminal;
        Env env;
        bool shown;
        std::string message;  // as drawn
        bool painted;
    };
    // Standard output decides whether a spinner exists at all. The message is Cyan only when
    // standard error is a terminal, and the frame colour follows the CLICOLOR rules, so NO_COLOR
    // keeps the coloured message but plain frames.
    const Case cases[] = {
        {"both terminals", true, true, {}, true, "\x1b[36mWorking\x1b[0m", true},
        {"stderr a file", true, false, {}, true, "Working", true},
        {"stdout piped", false, true, {}, false, "", false},
        {"NO_SPINNER empty", true, true, {{"NO_SPINNER", ""}}, false, "", false},
        {"NO_COLOR leaves the message colour", true, true, {{"NO_COLOR", "1"}}, true,
         "\x1b[36mWorking\x1b[0m", false},
    };
    for (const auto& c : cases) {
        MemoryStream out(c.out_terminal), err(c.err_terminal);
        auto spinner = kx::spinner::create_spinner(Console{out, err, env_of(c.env)}, "Working");
        ASSERT_EQ(spinner.has_value(), c.shown) << c.name;
        // Without a spinner nothing reaches standard error.
        if (!spinner) {
            EXPECT_EQ(err.contents(), "") << c.name;
            continue;
        }
        spinner->stop();
        EXPECT_EQ(split_spinner(err.contents(), c.message, SpinnerColor::Cyan, c.painted).rest, c.message + "\n")
            << c.name << ": " << err.contents();
        // The spinner never writes to standard output.
        EXPECT_EQ(out.contents(), "") << c.name;
    }
}

// Runs the script through sh -c, so a test can set the exit status and write to both streams.
Command sh(const std::string& script) { return Command("sh", {"-c", script}); }

TEST(RunWithCompletion, CompletionLineOnlyForStatusZeroUnderASpinner) {
    struct Case {
        const char* name;
        bool out_terminal;
        Env env;
        std::string script;
        std::optional<SpinnerColor> color;
        bool spinner;
        std::string after;  // what follows the spinner on standard error
    };
    // A completion line appears only after status zero under a shown spinner. It erases the row
    // first and adds a check mark. Without a colour the spinner is Green, as value_or below
    // expects.
    const Case cases[] = {
        {"success", true, {}, "echo hidden; echo hidden >&2", std::nullopt, true, "\r\x1b[K✓ Pulled\n"},
        {"failure", true, {}, "exit 1", SpinnerColor::Blue, true, ""},
        {"NO_SPINNER prints nothing", true, {{"NO_SPINNER", ""}}, "true", std::nullopt, false, ""},
        {"stdout piped prints nothing", false, {}, "true", std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        // Standard error is not a terminal, yet a spinner still shows, since standard output
        // decides.
        MemoryStream out(c.out_terminal), err(false);
        auto start = Clock::now();
        auto result = kx::spinner::run_with_completion(Console{out, err, env_of(c.env)}, "Pulling", "Pulled",
                                                       c.color, sh(c.script));
        auto took = Clock::now() - start;
        ASSERT_TRUE(result.has_value()) << c.name;
        // The command's output is captured rather than passed through, so neither stream shows
        // "hidden".
        EXPECT_EQ(out.contents(), "") << c.name;
        if (c.spinner) {
            EXPECT_GE(took, std::chrono::milliseconds(200)) << c.name << ": the spinner stays 200 ms";
            EXPECT_EQ(split_spinner(err.contents(), "Pulling", c.color.value_or(SpinnerColor::Green), true).rest, c.after)
                << c.name;
        } else {
            EXPECT_LT(took, std::chrono::milliseconds(200)) << c.name << ": no wait without a spinner";
            EXPECT_EQ(err.contents(), "") << c.name;
        }
    }
}

TEST(RunWithCompletion, ReturnsTheRawResult) {
    MemoryStream out(true), err(false);
    Console console{out, err, env_of({})};
    auto ran = kx::spinner::run_with_completion(console, "m", "c", std::nullopt, sh("printf o; printf e >&2; exit 3"));
    ASSERT_TRUE(ran.has_value());
    // A non-zero status comes back as it is, not as an error.
    EXPECT_EQ(ran->status.to_string(), "exit status: 3");
    EXPECT_EQ(ran->out, "o");
    EXPECT_EQ(ran->err, "e");

    err.take();
    // A program that cannot start is an error whose chain holds only the OS message, and no
    // completion line is printed.
    auto missing = kx::spinner::run_with_completion(console, "m", "c", std::nullopt, Command("kx-no-such-program"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().chain(), std::vector<std::string>{"No such file or directory (os error 2)"});
    EXPECT_EQ(split_spinner(err.contents(), "m", SpinnerColor::Green, true).rest, "") << "no completion line";
}

TEST(RunWithSpinnerAndMessage, SuccessLineThenReplayedOutput) {
    struct Case {
        const char* name;
        Env env;
        std::string script;
        std::optional<std::string_view> success;
        std::string err_after_spinner;
        std::string out;
        int code;
    };
    // On success the completion line comes first, then captured standard error is replayed to err
    // and standard output to out. With a non-zero status the streams are replayed with no line,
    // and the code is returned.
    const Case cases[] = {
        {"default message", {}, "printf 'a\\n'; printf 'w\\n' >&2", std::nullopt, "\r\x1b[K✓ Updated\nw\n", "a\n", 0},
        {"own message", {}, "true", "Installed", "\r\x1b[K✓ Installed\n", "", 0},
        {"non-zero status replays without a line", {}, "printf x; printf y >&2; exit 4", std::nullopt, "y", "x", 4},
    };
    for (const auto& c : cases) {
        MemoryStream out(true), err(false);
        auto status = kx::spinner::run_with_spinner_and_message(Console{out, err, env_of(c.env)}, "Updating",
                                                                sh(c.script), c.success);
        ASSERT_TRUE(status.has_value()) << c.name;
        EXPECT_EQ(status->code, c.code) << c.name;
        // The spinner is Cyan here, unlike the Green default of run_with_completion.
        EXPECT_EQ(split_spinner(err.contents(), "Updating", SpinnerColor::Cyan, true).rest, c.err_after_spinner) << c.name;
        EXPECT_EQ(out.contents(), c.out) << c.name;
    }
}

TEST(RunWithSpinnerAndMessage, NoSpinnerStillReplaysAndStartFailureIsAnError) {
    MemoryStream out(true), err(true);
    Console quiet{out, err, env_of({{"NO_SPINNER", ""}})};
    // With NO_SPINNER set, output is still captured and replayed to the matching streams.
    auto status = kx::spinner::run_with_spinner_and_message(quiet, "Updating", sh("echo o; echo e >&2"));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(out.contents(), "o\n");
    EXPECT_EQ(err.contents(), "e\n");

    MemoryStream out2(true), err2(false);
    auto missing = kx::spinner::run_with_spinner_and_message(Console{out2, err2, env_of({})}, "Updating",
                                                             Command("kx-no-such-program"));
    ASSERT_FALSE(missing.has_value());
    // Here a start failure gains a "Failed to run command" context ahead of the OS message.
    EXPECT_EQ(missing.error().chain(),
              (std::vector<std::string>{"Failed to run command", "No such file or directory (os error 2)"}));
    EXPECT_EQ(split_spinner(err2.contents(), "Updating", SpinnerColor::Cyan, true).rest, "");
    EXPECT_EQ(out2.contents(), "");
}

// The real streams: standard output and standard error on one terminal.
TEST(SpinnerOnRealStreams, DrawsOnTheTerminalAndStaysOffWhenStdoutIsPiped) {
    // Unsets the four variables the spinner rules read, so the outer environment cannot suppress
    // the spinner or change its colours.
    kx::testing::ScopedEnv no_spinner("NO_SPINNER", std::nullopt);
    kx::testing::ScopedEnv no_color("NO_COLOR", std::nullopt);
    kx::testing::ScopedEnv clicolor("CLICOLOR", std::nullopt);
    kx::testing::ScopedEnv force("CLICOLOR_FORCE", std::nullopt);
    {
        kx::testing::Pty pty(80, 24);
        // Both descriptors point at one pseudo-terminal, so create_spinner, given no Console, sees
        // terminals on the process streams.
        kx::testing::Redirect out(1, pty.slave()), err(2, pty.slave());
        auto spinner = kx::spinner::create_spinner("Syncing");
        ASSERT_TRUE(spinner.has_value());
        spinner->stop();
        err.restore();
        out.restore();
        std::string drawn = pty.read_all();
        // ONLCR turns the final "\n" into "\r\n" on the terminal.
        ASSERT_TRUE(drawn.ends_with("\r\n"));
        // Turns the trailing carriage return and line feed back into a line feed, so split_spinner
        // can compare with the bytes the spinner wrote.
        drawn.resize(drawn.size() - 2);
        drawn += "\n";
        EXPECT_EQ(split_spinner(drawn, "\x1b[36mSyncing\x1b[0m", SpinnerColor::Cyan, true, 80).rest,
                  "\x1b[36mSyncing\x1b[0m\n")
            << drawn;
    }
    {
        kx::testing::Pty pty;
        kx::testing::Pipe pipe;
        // Standard output goes to a pipe, so no spinner is created and the terminal on standard
        // error receives nothing.
        kx::testing::Redirect out(1, pipe.write_end()), err(2, pty.slave());
        auto spinner = kx::spinner::create_spinner("Syncing");
        err.restore();
        out.restore();
        EXPECT_FALSE(spinner.has_value());
        EXPECT_EQ(pty.read_all(), "");
    }
}

}  // namespace
