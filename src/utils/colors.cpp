/*
 * Builds ANSI escape sequences and writes coloured status lines. A ColorWriter decides once,
 * through escapes_enabled, whether escapes go out; when they don't, set_style and reset write
 * nothing while plain text still passes through. Each status-line function makes a fresh writer on
 * the console's error stream per message. The spinner helpers only return strings and check
 * nothing but whether standard error is a terminal.
 */
#include "utils/colors.h"

namespace kx::colors {

bool escapes_enabled(ColorChoice choice, const EnvLookup& env) {
    switch (choice) {
        case ColorChoice::Always:
            return true;
        case ColorChoice::Never:
            return false;
        case ColorChoice::Auto: {
            auto term = env("TERM");
            return term && *term != "dumb" && !env("NO_COLOR");
        }
    }
    // Reached only for a value outside the enumerators.
    return false;
}

namespace {

char ansi_digit(Color color) {
    // The Color enumerators are not in ANSI order (Blue comes second, while ANSI red is 1), so
    // each one is mapped by name rather than by its value.
    switch (color) {
        case Color::Black: return '0';
        case Color::Red: return '1';
        case Color::Green: return '2';
        case Color::Yellow: return '3';
        case Color::Blue: return '4';
        case Color::Magenta: return '5';
        case Color::Cyan: return '6';
        case Color::White: return '7';
    }
    return '7';
}

// A message line: style, text, reset, flush, each attempted whatever the
// one before it did, since a half-written line must still end in a reset.
void write_status_line(const Console& console, Color color, std::string_view mark, std::string_view message) {
    ColorWriter writer(console.err, console.err.is_terminal() ? ColorChoice::Auto : ColorChoice::Never,
                       console.env);
    (void)writer.set_style({.reset = true, .fg = color});
    std::string line;
    line.reserve(mark.size() + message.size() + 2);
    // Mark, space, message and newline go out in one write; the reserve adds 2 for the space and
    // the newline.
    line.append(mark).append(" ").append(message).append("\n");
    (void)writer.write(line);
    (void)writer.reset();
    (void)writer.flush();
}

}  // namespace

std::string style_escapes(const TextStyle& style) {
    std::string out;
    if (style.reset) out += RESET;
    if (style.bold) out += "\x1b[1m";
    if (style.fg) {
        // Foreground colours are SGR 30 to 37, so Red becomes "\x1b[31m".
        out += "\x1b[3";
        out += ansi_digit(*style.fg);
        out += 'm';
    }
    return out;
}

Status ColorWriter::set_style(const TextStyle& style) {
    // With escapes off, nothing is written and a default Status is returned.
    if (!escapes_) return {};
    return stream_->write(style_escapes(style));
}

Status ColorWriter::reset() {
    if (!escapes_) return {};
    return stream_->write(RESET);
}

void print_success_message(const Console& console, std::string_view message) {
    write_status_line(console, Color::Green, "✓", message);
}

void print_failure_message(const Console& console, std::string_view message) {
    write_status_line(console, Color::Red, "✗", message);
}

void print_success_message_replace_line(const Console& console, std::string_view message) {
    (void)console.err.write("\r\x1b[K");
    print_success_message(console, message);
}

void print_success_message(std::string_view message) { print_success_message(Console::process(), message); }
void print_failure_message(std::string_view message) { print_failure_message(Console::process(), message); }
void print_success_message_replace_line(std::string_view message) {
    print_success_message_replace_line(Console::process(), message);
}

std::string_view SpinnerColor::message_escape() const {
    switch (kind_) {
        case Blue: return "\x1b[34m";
        case Green: return "\x1b[32m";
        case Red: return "\x1b[31m";
        case Yellow: return "\x1b[33m";
        case Cyan: return "\x1b[36m";
        case White:
        case Black:
        case Magenta:
        case Custom: return RESET;
    }
    return RESET;
}

std::string SpinnerColor::frame_escape() const {
    switch (kind_) {
        case White: return "\x1b[37m";
        case Black: return "\x1b[30m";
        case Magenta: return "\x1b[35m";
        // A 24-bit foreground sequence: custom(255, 128, 0) gives "\x1b[38;2;255;128;0m".
        case Custom: return fmt::format("\x1b[38;2;{};{};{}m", r_, g_, b_);
        // Blue, Green, Red, Yellow and Cyan paint frames in the same colour as their message.
        default: return std::string(message_escape());
    }
}

std::string colorize_spinner_message(const Console& console, std::string_view message, SpinnerColor color) {
    if (!console.err.is_terminal()) return std::string(message);
    std::string out(color.message_escape());
    // Kinds whose message escape is a reset yield the message between two resets.
    out.append(message).append(RESET);
    return out;
}

std::string colorize_spinner_message(std::string_view message, SpinnerColor color) {
    return colorize_spinner_message(Console::process(), message, color);
}

}  // namespace kx::colors
