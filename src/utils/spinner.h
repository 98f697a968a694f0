// The single-line spinner on standard error and the ways commands use it.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/console_stream.h"
#include "platform/error.h"
#include "platform/process.h"
#include "utils/colors.h"

namespace kx::spinner {

using colors::SpinnerColor;
using console::Console;

// Each frame is a glyph, U+FE0F and a space.
inline constexpr std::array<std::string_view, 8> FRAMES = {
    "⬆️ ", "↗️ ", "➡️ ", "↘️ ", "⬇️ ", "↙️ ", "⬅️ ", "↖️ ",
};
inline constexpr std::chrono::milliseconds INTERVAL{80};

// Whether spinners are off: NO_SPINNER set to any valid UTF-8 value (the
// empty string and "0" included), or standard output not a terminal.
bool spinner_suppressed(const Console& console);

// Whether the frame glyph is painted: standard output a terminal, CLICOLOR
// not "0" and NO_COLOR unset; or CLICOLOR_FORCE set to anything but "0".
bool frame_color_enabled(const Console& console);

// The bytes of the animation, one tick at a time. Pure: the thread of a
// Spinner writes what this returns.
class SpinnerAnimation {
public:
    SpinnerAnimation(std::string message, SpinnerColor color, bool color_frames)
        : message_(std::move(message)), color_(color), color_frames_(color_frames) {}

    // Erases the previous text ("\r", one space per byte of it, "\r") and
    // returns that followed by the next frame and the message. `cols` is the
    // terminal's width when known: neither the spaces nor the text then
    // reach the last column, so the line never wraps.
    std::string next(std::optional<int> cols);
    // Erases the last text the same way; nothing stays on the line.
    std::string erase(std::optional<int> cols);

private:
    std::string message_;
    SpinnerColor color_;
    bool color_frames_;
    size_t frame_ = 0;
    size_t previous_bytes_ = 0;
};

// A running spinner. Its thread writes a frame every INTERVAL until stop() or
// clear(), which join it: when they return the line is already erased.
// Dropping a running spinner clears it. Owned by one thread; movable.
// If the thread cannot be started, panics with "failed to spawn thread".
class Spinner {
public:
    // `message` is drawn as given (callers colour it first). `stream` must
    // outlive the spinner; nothing else may write to it meanwhile.
    Spinner(console::Stream& stream, std::string message, SpinnerColor color, bool color_frames);
    Spinner(Spinner&&) noexcept;
    Spinner& operator=(Spinner&&) noexcept;
    ~Spinner();

    // Ends the animation, erases the line and writes "{message}\n".
    void stop();
    // Ends the animation and erases the line.
    void clear();

private:
    struct Shared;
    void finish();
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// A cyan spinner with `message` (wrapped in cyan when standard error is a
// terminal) on standard error, or nothing when spinners are suppressed.
std::optional<Spinner> create_spinner(std::string_view message);
std::optional<Spinner> create_spinner(const Console& console, std::string_view message);

// Runs `command` with empty input and both outputs captured, under a spinner
// unless suppressed (colour Green when none is given). With a spinner it
// stays at least 200 ms, is cleared, and a command that exited 0 gets
// `completion` as a success line; with none nothing is printed at all.
// Returns the captured output, or the start error unchanged.
Result<proc::Output> run_with_completion(std::string_view message, std::string_view completion,
                                         std::optional<SpinnerColor> color, const proc::Command& command);
Result<proc::Output> run_with_completion(const Console& console, std::string_view message,
                                         std::string_view completion, std::optional<SpinnerColor> color,
                                         const proc::Command& command);

// Runs `command` captured under a cyan spinner (unless suppressed). A start
// failure clears the spinner and returns "Failed to run command" over the
// start error. Otherwise the spinner is cleared, status 0 prints
// `success` ("Updated" by default) as a success line, the captured standard
// output and standard error are replayed on their streams, and the exit
// status is returned (non-zero is not an error here).
Result<proc::ExitStatus> run_with_spinner_and_message(std::string_view message, const proc::Command& command,
                                                      std::optional<std::string_view> success = std::nullopt);
Result<proc::ExitStatus> run_with_spinner_and_message(const Console& console, std::string_view message,
                                                      const proc::Command& command,
                                                      std::optional<std::string_view> success = std::nullopt);

}  // namespace kx::spinner
