// The screens watch shows, as bytes. Pure: the loop in watch.cpp feeds each
// run's captured output in and writes the bytes out.
//
// A screen is: clear and home the cursor, the header "Every {n}s: {command}",
// from the second screen on (unless diffs are off) the legend, an empty
// line, then the output. From the second screen on the output is compared
// with the previous one line by line. Within each block of changed lines the
// k-th added line is compared with the k-th removed line and shows in green
// only the characters new against it; added lines beyond the removed ones
// are wholly green, and removed lines are not shown. The command's own
// colour sequences are kept and never count as changed text (see sgr.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/watch/diff.h"

namespace kx::watch {

// The text of one run: standard output, then standard error, each decoded as
// UTF-8 with U+FFFD for every invalid sequence; then one final line feed, if
// there is one, is dropped; then every control sequence but colour (SGR) and
// every control character but line feed and tab is dropped, so the output
// cannot move the cursor, clear, retitle the terminal or switch its modes.
std::string output_text(std::string_view out, std::string_view err);
// The same, telling in *ascii whether the text is all ASCII.
std::string output_text(std::string_view out, std::string_view err, bool* ascii);

struct ScreenSettings {
    std::uint64_t interval = 2;
    std::vector<std::string> command;
    bool no_diff = false;
    bool escapes = false;  // whether colour escapes are written at all
};

// One watch session's screens. Keeps the previous output between calls; not
// shared between threads.
class Screens {
public:
    explicit Screens(ScreenSettings settings);

    // The bytes of the screen for a run that captured `out` and `err`; its
    // text becomes the previous output. Valid until the next call.
    const std::string& next(std::string_view out, std::string_view err);

private:
    void write_diff(std::string_view previous, std::string_view current);
    void write_against(std::string_view old_line, std::string_view new_line);
    // An added line with no removed line to take: wholly green (after the
    // change style), its colour sequences only noted.
    void write_all_changed(std::string_view new_line);
    // write_against for lines with colour sequences (see screen.cpp).
    void write_styled(std::string_view old_line, std::string_view new_line);
    // new_line in runs: kept[k] tells whether byte k is unchanged (plain) or
    // new (green); nullptr means all unchanged.
    void write_runs(std::string_view new_line, const std::uint8_t* kept);

    ScreenSettings settings_;
    std::string header_style_, change_style_, reset_;
    std::optional<std::string> previous_;
    std::string bytes_;
    Differ line_differ_, char_differ_;
    std::vector<std::string_view> removed_;
    bool previous_ascii_ = false, both_ascii_ = false;  // of the previous and current outputs
    bool styled_ = false;   // colour on, and the current output has escape sequences
    std::string active_;    // the command's colour in effect, as SGR sequences
    std::string old_visible_, new_visible_;
};

}  // namespace kx::watch
