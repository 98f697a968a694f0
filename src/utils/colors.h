// Colour decisions, escape sequences and the one-line status messages.
//
// Nothing here keeps state between calls: each message function makes its
// own writer on standard error, writes, flushes and drops it. The functions
// that take a Console do the same on the console's streams (tests pass
// in-memory streams); the others use the process's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/console_stream.h"
#include "platform/error.h"

namespace kx::colors {

using console::Console;
using console::EnvLookup;
using console::Stream;

enum class ColorChoice { Always, Never, Auto };

enum class Color { Black, Blue, Green, Red, Cyan, Magenta, Yellow, White };

struct TextStyle {
    bool reset = false;  // reset every attribute before the others
    bool bold = false;
    std::optional<Color> fg = std::nullopt;
};

// Whether a writer made with `choice` writes escapes. Auto writes them only
// when TERM is set and is not "dumb" and NO_COLOR is unset (an empty value
// counts as set).
bool escapes_enabled(ColorChoice choice, const EnvLookup& env);

// The escapes of a style, in the order reset, bold, foreground colour
// ("\x1b[0m\x1b[1m\x1b[36m" for a bold cyan that resets first).
std::string style_escapes(const TextStyle& style);

inline constexpr std::string_view RESET = "\x1b[0m";
// Single attributes and colours, for texts whose escapes are built by hand.
inline constexpr std::string_view BOLD = "\x1b[1m";
inline constexpr std::string_view DIM = "\x1b[2m";
inline constexpr std::string_view RED = "\x1b[31m";
inline constexpr std::string_view GREEN = "\x1b[32m";
inline constexpr std::string_view YELLOW = "\x1b[33m";
inline constexpr std::string_view CYAN = "\x1b[36m";

// A stream with a colour choice made once, when the writer is made. Text goes
// through unchanged; styles and resets are written only when escapes are on.
// Not shared between threads.
class ColorWriter {
public:
    ColorWriter(Stream& stream, ColorChoice choice, const EnvLookup& env)
        : stream_(&stream), escapes_(escapes_enabled(choice, env)) {}

    bool escapes_on() const { return escapes_; }
    // Each returns the stream's error, if any.
    Status set_style(const TextStyle& style);
    Status reset();
    Status write(std::string_view text) { return stream_->write(text); }
    Status flush() { return stream_->flush(); }

    template <class... Args>
    Status print(fmt::format_string<Args...> format, Args&&... args) {
        std::string text;
        try {
            text = fmt::format(format, std::forward<Args>(args)...);
        } catch (const fmt::format_error& e) {
            return fail(fmt::format("cannot format output: {}", e.what()));
        }
        return write(text);
    }

private:
    Stream* stream_;
    bool escapes_;
};

// The colour writer on standard output: automatic choice when standard
// output is a terminal, never otherwise.
class Colors : public ColorWriter {
public:
    Colors() : Colors(Console::process()) {}
    explicit Colors(const Console& console)
        : ColorWriter(console.out, console.out.is_terminal() ? ColorChoice::Auto : ColorChoice::Never,
                      console.env) {}

    // Resets, then selects green ("\x1b[0m\x1b[32m" when escapes are on).
    Status green() { return set_style({.reset = true, .fg = Color::Green}); }
};

// "✓ {message}\n" in green on standard error, then a reset and a flush.
// Escapes only when standard error is a terminal and TERM / NO_COLOR allow
// them. Write errors are dropped; every step is still attempted.
void print_success_message(std::string_view message);
void print_success_message(const Console& console, std::string_view message);

// The same with "✗ {message}\n" in red.
void print_failure_message(std::string_view message);
void print_failure_message(const Console& console, std::string_view message);

// "\r\x1b[K" (always, colour or not), then the success message: the green
// line takes the place of a spinner that was just cleared.
void print_success_message_replace_line(std::string_view message);
void print_success_message_replace_line(const Console& console, std::string_view message);

// The colour of a spinner and of its message.
class SpinnerColor {
public:
    enum Kind : std::uint8_t { Blue, Green, Red, Yellow, Cyan, White, Black, Magenta, Custom };

    constexpr SpinnerColor(Kind kind) : kind_(kind) {}
    static constexpr SpinnerColor custom(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        SpinnerColor c(Custom);
        c.r_ = r;
        c.g_ = g;
        c.b_ = b;
        return c;
    }

    constexpr Kind kind() const { return kind_; }
    // The message escape: a colour for Blue, Green, Red, Yellow and Cyan, a
    // plain reset for the others.
    std::string_view message_escape() const;
    // The escape that paints a spinner frame: every colour, the 24-bit one
    // included.
    std::string frame_escape() const;

    friend constexpr bool operator==(SpinnerColor, SpinnerColor) = default;

private:
    Kind kind_;
    std::uint8_t r_ = 0, g_ = 0, b_ = 0;
};

// The message between the colour's message escape and a reset when standard
// error is a terminal, unchanged otherwise. TERM and NO_COLOR play no part.
std::string colorize_spinner_message(std::string_view message, SpinnerColor color);
std::string colorize_spinner_message(const Console& console, std::string_view message, SpinnerColor color);

}  // namespace kx::colors
