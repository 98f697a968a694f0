// A multi-line progress display: lines of prefix, animated frame and message,
// redrawn together as a block on one stream.
//
// The display serialises all drawing itself: any thread holding a line may
// update it at any time, and each redraw is one write made under the
// display's lock, so lines never tear. A visible display runs one ticker
// thread that advances every ticking line one frame per interval and redraws
// when something changed, a frame advanced or the terminal was resized. A
// hidden display keeps the same state but never draws and runs no thread.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_stream.h"

namespace kx::multi_progress {

enum class LineStyle {
    Spinner,          // frame (dim), then message
    PrefixedSpinner,  // prefix, frame (dim), then message
    Text,             // message only
};

// The frames of the spinner styles; a finished line shows none.
inline constexpr std::array<std::string_view, 10> TICK_FRAMES = {"⠋", "⠙", "⠹", "⠸", "⠼",
                                                                 "⠴", "⠦", "⠧", "⠇", "⠏"};
inline constexpr std::chrono::milliseconds TICK_INTERVAL{80};

// A line's text as drawn: the frame (TICK_FRAMES[frame % 10]) in the dim
// attribute, none for a finished line or the text style.
std::string line_text(LineStyle style, std::string_view prefix, size_t frame, bool finished,
                      std::string_view message);

struct DisplayCore;

// A handle to one line of a display; cheap to copy, usable from any thread.
// It keeps the display's state alive, so it may outlive the display object
// (updates after the display ended are kept but no longer drawn).
class ProgressLine {
public:
    void set_message(std::string message);
    // Starts the line's animation: one frame per interval from now on.
    void enable_steady_tick();
    // Stops the animation and shows `message` (after the prefix) from now on.
    void finish_with_message(std::string message);
    bool is_finished() const;

private:
    friend class ProgressDisplay;
    ProgressLine(std::shared_ptr<DisplayCore> core, size_t index) : core_(std::move(core)), index_(index) {}
    std::shared_ptr<DisplayCore> core_;
    size_t index_;
};

struct DisplayOptions {
    bool visible = true;
    // Without the ticker nothing animates or draws by itself; tests drive the
    // display with tick() and refresh().
    bool ticker = true;
    std::chrono::milliseconds interval = TICK_INTERVAL;
};

class ProgressDisplay {
public:
    // `stream` must outlive the display. A thread that cannot be started
    // panics with "failed to spawn thread".
    ProgressDisplay(console::Stream& stream, DisplayOptions options);
    ProgressDisplay(ProgressDisplay&&) noexcept;
    ProgressDisplay& operator=(ProgressDisplay&&) noexcept;
    ~ProgressDisplay();  // end()

    // Adds a line at the bottom of the block.
    ProgressLine add(LineStyle style, std::string prefix = {}, std::string message = {});

    // Whether the stream is a terminal now (for callers choosing escapes).
    bool stream_is_terminal() const;
    // Every line's text as it would be drawn now, top to bottom.
    std::vector<std::string> lines() const;

    // What the ticker does each interval: advance every ticking line one
    // frame, then redraw if anything changed.
    void tick();
    // Redraws now if a line changed or the terminal was resized.
    void refresh();
    // Stops the ticker and draws the block a last time with every line, then
    // shows the cursor again; the cursor is left at the start of the line
    // below the block. Later calls do nothing.
    void end();

private:
    std::shared_ptr<DisplayCore> core_;
};

}  // namespace kx::multi_progress
