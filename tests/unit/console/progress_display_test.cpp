/*
 * Tests a multi-line progress display that draws a block of lines on a terminal stream and redraws
 * it in place. Lines are added as handles that change their own text or finish, and drawing
 * happens on refresh, tick, end, destruction or a background ticker. MemoryStream collects the
 * bytes so most tests compare exact escape sequences. ChunkStream keeps each write apart, so the
 * concurrent test can check that every write is one whole redraw and replay them through the
 * Screen model. A display that is hidden, ended or unchanged writes nothing.
 */
#include "utils/progress_display.h"

#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/tty.h"
#include "screen.h"
#include "std_capture.h"

using kx::console::MemoryStream;
using kx::console::TermSize;
using kx::multi_progress::DisplayOptions;
using kx::multi_progress::LineStyle;
using kx::multi_progress::ProgressDisplay;
using kx::testing::Screen;

namespace {

using Lines = std::vector<std::string>;

// Keeps every write apart, to check that each one is a whole redraw.
class ChunkStream final : public kx::console::Stream {
public:
    explicit ChunkStream(TermSize size) : size_(size) {}
    // Each write becomes its own chunk under the mutex, because the ticker thread and the test
    // thread may write at once. A redraw split over two writes would show up as two chunks and
    // fail the start and end checks.
    kx::Status write(std::string_view bytes) override {
        std::lock_guard lock(mu_);
        chunks_.emplace_back(bytes);
        return {};
    }
    kx::Status flush() override { return {}; }
    // Reports a terminal of a fixed size, so the display draws at all and cuts running lines to
    // that width.
    bool is_terminal() const override { return true; }
    std::optional<TermSize> size() const override { return size_; }
    // Returns a copy taken under the lock, so a test can read while the ticker is still writing.
    std::vector<std::string> chunks() const {
        std::lock_guard lock(mu_);
        return chunks_;
    }

private:
    mutable std::mutex mu_;
    TermSize size_;
    std::vector<std::string> chunks_;
};

TEST(LineText, TemplatesByStyle) {
    struct Case {
        LineStyle style;
        size_t frame;
        bool finished;
        std::string text;
    };
    // Spinner frames sit between a dim escape and a reset, just before the message. Frame 10 shows
    // the same glyph as frame 0, so the index wraps after ten. A finished line drops the frame but
    // keeps the prefix, and Text style ignores the frame.
    const Case cases[] = {
        {LineStyle::Spinner, 0, false, "\x1b[2m⠋\x1b[0mmsg"},
        {LineStyle::Spinner, 9, false, "\x1b[2m⠏\x1b[0mmsg"},
        {LineStyle::Spinner, 10, false, "\x1b[2m⠋\x1b[0mmsg"},
        {LineStyle::Spinner, 3, true, "msg"},
        {LineStyle::PrefixedSpinner, 1, false, "[1/2] \x1b[2m⠙\x1b[0mmsg"},
        {LineStyle::PrefixedSpinner, 1, true, "[1/2] msg"},
        {LineStyle::Text, 4, false, "msg"},
    };
    for (const auto& c : cases) {
        // The same prefix is passed in every case, but only PrefixedSpinner shows it.
        EXPECT_EQ(kx::multi_progress::line_text(c.style, "[1/2] ", c.frame, c.finished, "msg"), c.text);
    }
}

TEST(ProgressDisplay, RedrawsOnlyWhenSomethingChanged) {
    MemoryStream err(true, TermSize{40, 10});
    // With the ticker off, only the explicit refresh, tick and end calls draw, so each take() sees
    // exactly one call's bytes.
    ProgressDisplay display(err, DisplayOptions{.ticker = false});
    auto header = display.add(LineStyle::Text);
    header.finish_with_message("pods");
    auto a = display.add(LineStyle::PrefixedSpinner, "[1/2] ");
    auto b = display.add(LineStyle::PrefixedSpinner, "[2/2] ");
    // Only b ticks. On each tick a keeps frame 0, as the expectation after the first tick shows.
    b.enable_steady_tick();

    display.refresh();
    // The first draw hides the cursor, ends each line with erase-to-end-of-line and ends the block
    // with erase-below. It has no cursor move, since nothing was drawn before.
    EXPECT_EQ(err.take(), "\x1b[?25lpods\x1b[K\n[1/2] \x1b[2m⠋\x1b[0m\x1b[K\n[2/2] \x1b[2m⠋\x1b[0m\x1b[K\n\x1b[J");
    display.refresh();
    EXPECT_EQ(err.take(), "") << "nothing changed";
    display.tick();  // only the ticking line moves
    // A redraw returns to column 0, moves up the three rows drawn last time and rewrites the whole
    // block, not just the line that changed.
    EXPECT_EQ(err.take(), "\r\x1b[3Apods\x1b[K\n[1/2] \x1b[2m⠋\x1b[0m\x1b[K\n[2/2] \x1b[2m⠙\x1b[0m\x1b[K\n\x1b[J");
    b.finish_with_message("nginx:1.25");
    display.tick();  // the finished line no longer moves; a changed line redraws
    EXPECT_EQ(err.take(), "\r\x1b[3Apods\x1b[K\n[1/2] \x1b[2m⠋\x1b[0m\x1b[K\n[2/2] nginx:1.25\x1b[K\n\x1b[J");
    display.tick();
    EXPECT_EQ(err.take(), "") << "no ticking line left";
    a.finish_with_message("(no image)");
    display.end();
    // The final draw adds show-cursor after the block.
    EXPECT_EQ(err.take(), "\r\x1b[3Apods\x1b[K\n[1/2] (no image)\x1b[K\n[2/2] nginx:1.25\x1b[K\n\x1b[J\x1b[?25h");
    // A second end writes nothing. Changes made after end still show in lines() but are never
    // drawn.
    display.end();
    a.set_message("late");
    display.tick();
    EXPECT_EQ(err.take(), "") << "an ended display draws no more";
    EXPECT_EQ(display.lines(), (Lines{"pods", "[1/2] late", "[2/2] nginx:1.25"}));
}

TEST(ProgressDisplay, ResizeRedrawsWithoutAChange) {
    MemoryStream err(true, TermSize{40, 10});
    ProgressDisplay display(err, DisplayOptions{.ticker = false});
    display.add(LineStyle::Text).finish_with_message(std::string(30, 'x'));
    display.refresh();
    err.take();
    // A change of size alone makes refresh draw again. The move up is 3 because the 30 columns
    // drawn at width 40 re-wrap to 3 rows at width 10.
    err.set_size(TermSize{10, 10});
    display.refresh();
    // The finished line stays whole: three full rows, nothing left to erase.
    EXPECT_EQ(err.take(), "\r\x1b[3A" + std::string(30, 'x') + "\n\x1b[J");
}

TEST(ProgressDisplay, HiddenDisplayKeepsStateAndDrawsNothing) {
    MemoryStream err(false);
    {
        // visible = false suppresses drawing even with a steady tick and an explicit tick, yet
        // handles still update their text and finished state.
        ProgressDisplay display(err, DisplayOptions{.visible = false});
        auto line = display.add(LineStyle::Spinner, {}, "Updating all packages...");
        line.enable_steady_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display.tick();
        line.finish_with_message("✓ Updated");
        EXPECT_TRUE(line.is_finished());
        EXPECT_EQ(display.lines(), Lines{"✓ Updated"});
    }
    // Not one write reaches the stream, not even a cursor hide or show when the display is
    // destroyed.
    EXPECT_EQ(err.contents(), "");
    EXPECT_EQ(err.writes(), 0);
}

TEST(ProgressDisplay, TickerAdvancesEachLineEveryInterval) {
    ChunkStream err(TermSize{40, 10});
    // Default options start the background ticker, which draws on its own between the calls below.
    ProgressDisplay display(err, DisplayOptions{});
    auto line = display.add(LineStyle::Spinner, {}, " working");
    line.enable_steady_tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(820));
    line.finish_with_message("done");
    display.end();
    // About ten frames in 820 ms, each a redraw showing the next frame; a
    // loaded machine may skip late ticks, never reorder them.
    std::vector<std::string> frames_seen;
    for (const auto& chunk : err.chunks()) {
        // Searches each chunk for every frame that follows the dim escape, so chunks that show
        // "done" add nothing.
        for (auto frame : kx::multi_progress::TICK_FRAMES) {
            if (chunk.find(std::string("\x1b[2m") + std::string(frame)) != std::string::npos) {
                frames_seen.emplace_back(frame);
            }
        }
    }
    ASSERT_GE(frames_seen.size(), 5u);
    ASSERT_LE(frames_seen.size(), 12u);
    // Entry i must be frame i modulo 10, so every redraw that was seen advanced the frame by
    // exactly one.
    for (size_t i = 0; i < frames_seen.size(); ++i) {
        EXPECT_EQ(frames_seen[i], kx::multi_progress::TICK_FRAMES[i % 10]) << "frame " << i;
    }
}

// Many workers update their own lines at once while the ticker draws: every
// write is one whole redraw, and the screen ends with each line's final
// message exactly once, the cursor visible on a fresh line.
TEST(ProgressDisplay, ConcurrentWorkersNeverTearOrLoseALine) {
    constexpr int WORKERS = 64;
    ChunkStream err(TermSize{60, 100});
    std::vector<kx::multi_progress::ProgressLine> lines;
    Lines expected;
    {
        // A 5 ms interval makes the ticker draw often while the workers change lines, so draws and
        // updates overlap.
        ProgressDisplay display(err, DisplayOptions{.interval = std::chrono::milliseconds(5)});
        for (int i = 0; i < WORKERS; ++i) {
            // All lines are added before any worker starts, so the order on screen follows the
            // worker index.
            lines.push_back(display.add(LineStyle::PrefixedSpinner, "[" + std::to_string(i) + "] ", " working"));
            lines.back().enable_steady_tick();
            expected.push_back("[" + std::to_string(i) + "] result " + std::to_string(i));
        }
        std::vector<std::thread> workers;
        // go holds every worker until all the threads exist, so their updates run at the same
        // time.
        std::atomic<bool> go{false};
        for (int i = 0; i < WORKERS; ++i) {
            workers.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                // Seeding with the index makes each worker's sleeps repeatable while they still
                // differ between workers.
                std::mt19937 rng(static_cast<unsigned>(i));
                for (int step = 0; step < 20; ++step) {
                    // Each worker touches only its own handle, so all sharing happens inside the
                    // display.
                    lines[static_cast<size_t>(i)].set_message(" step " + std::to_string(step));
                    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
                }
                lines[static_cast<size_t>(i)].finish_with_message("result " + std::to_string(i));
            });
        }
        go = true;
        for (auto& w : workers) w.join();
    }
    // No end is called: the display's destruction at the closing brace must make the last draw and
    // show the cursor again.
    Screen screen(60, 100);
    auto chunks = err.chunks();
    // At least the first draw and the final one.
    ASSERT_GE(chunks.size(), 2u);
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto& c = chunks[i];
        // Only the first write starts by hiding the cursor. Every later write starts by returning
        // to column 0 and moving up.
        EXPECT_TRUE(c.starts_with(i == 0 ? "\x1b[?25l" : "\r\x1b[")) << "write " << i;
        // Only the last write shows the cursor again after erasing below.
        EXPECT_TRUE(c.ends_with(i + 1 == chunks.size() ? "\x1b[J\x1b[?25h" : "\x1b[J")) << "write " << i;
        screen.feed(c);
    }
    EXPECT_EQ(screen.all_lines(), expected);
    EXPECT_TRUE(screen.cursor_visible());
    // 64 lines, each ending in a line feed, leave the cursor at row 64 of the 100-row screen, in
    // column 0.
    EXPECT_EQ(screen.cursor_row(), WORKERS);
    EXPECT_EQ(screen.cursor_col(), 0);
}

}  // namespace

// A display on standard error leaves its hidden cursor where the code that
// ends the process on a signal finds it: while a display is live, that code
// shows the cursor (once); after a display has ended, there is nothing to
// show.
TEST(ProgressDisplay, HiddenCursorIsNotedForTheSignalPath) {
    kx::testing::Pty pty(40, 10);
    // Descriptor 2 points at the pty's slave side for this test, so standard_error() writes to a
    // real terminal that the test reads back.
    kx::testing::Redirect to_terminal(2, pty.slave());
    {
        ProgressDisplay live(kx::console::standard_error(), DisplayOptions{.ticker = false});
        live.add(LineStyle::Text, "", "working");
        live.refresh();
        // The terminal's output processing turns the line feed into carriage return plus line
        // feed, unlike MemoryStream.
        EXPECT_EQ(pty.read_all(), "\x1b[?25lworking\x1b[K\r\n\x1b[J");
        kx::tty::restore_from_signal();
        // Two calls give one show-cursor, so the second call finds nothing left to show.
        kx::tty::restore_from_signal();
        EXPECT_EQ(pty.read_all(), "\x1b[?25h");
    }
    (void)pty.read_all();
    ProgressDisplay ended(kx::console::standard_error(), DisplayOptions{.ticker = false});
    ended.add(LineStyle::Text, "", "done");
    ended.refresh();
    ended.end();
    // end writes show-cursor itself, and afterwards restore_from_signal adds nothing.
    EXPECT_NE(pty.read_all().find("\x1b[?25h"), std::string::npos);
    kx::tty::restore_from_signal();
    EXPECT_EQ(pty.read_all(), "");
}
