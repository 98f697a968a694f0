// The screens watch shows, as bytes. Pure: the loop in watch.cpp feeds each
// run's captured output in and writes the bytes out.
//
// A screen is: clear and home the cursor, the header "Every {n}s: {command}",
// from the second screen on (unless diffs are off) the legend, an empty
// line, then the output. From the second screen on the output is compared
// with the previous one line by line; an added line takes the most recently
// removed line not yet taken (last in, first out) and shows in green only
// the characters new against it, an added line with none left to take is
// wholly green, and removed lines are not shown.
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
// there is one, is dropped.
std::string output_text(std::string_view out, std::string_view err);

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
    // new_line in runs: kept[k] tells whether byte k is unchanged (plain) or
    // new (green); nullptr means all unchanged.
    void write_runs(std::string_view new_line, const std::uint8_t* kept);

    ScreenSettings settings_;
    std::string header_style_, change_style_, reset_;
    // What write_runs puts before a byte of a changed line, by the kinds of
    // the previous and this byte, each in a zero-padded block copied with
    // one fixed-size move (see write_runs).
    struct Escape {
        char bytes[16] = {};
        std::size_t size = 0;
    };
    static constexpr std::size_t TRANSITIONS = 12;
    Escape transitions_[TRANSITIONS];
    Escape after_plain_, after_changed_;
    std::optional<std::string> previous_;
    std::string bytes_;
    Differ line_differ_, char_differ_;
    std::vector<std::string_view> removed_;
};

}  // namespace kx::watch
