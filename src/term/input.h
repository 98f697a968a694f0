// Turning the bytes a terminal sends into key and mouse events.
//
// The decoder is fed bytes together with the time they arrived (any
// monotonic clock in milliseconds) and does no I/O. It understands:
// - printable UTF-8 (one Char event per code point), Enter (CR or LF), Tab,
//   Backspace (DEL or BS), Esc, Ctrl+letter (bytes 1-26 other than BS, Tab,
//   LF and CR), Ctrl+Space (NUL), Ctrl+4..7 (bytes 28-31);
// - Alt+key as Esc followed by the key;
// - CSI and SS3 keys: arrows, Home, End, Insert, Delete, PageUp, PageDown,
//   F1-F12, BackTab (CSI Z), with xterm modifier parameters ("\x1b[1;5A"
//   is Ctrl+Up) and the rxvt forms of shifted and ctrl arrows and keys;
// - mouse reports in the SGR (1006) form "\x1b[<b;x;yM" / "m", the urxvt
//   (1015) form "\x1b[b;x;yM" and the X10 form "\x1b[M" + 3 bytes.
// Sequences it does not know (focus reports, bracketed-paste markers and
// anything else complete) are dropped whole; a CSI sequence still unended
// after 64 bytes is dropped up to there. A sequence cut off in the middle
// waits for its next bytes; if none come within ESC_TIMEOUT_MS it is
// resolved: a lone Esc becomes the Esc key, "\x1b[" Alt+[, "\x1bO" Alt+O,
// anything longer is dropped. Invalid UTF-8 bytes are dropped. The same
// bytes give the same events however the reads split them, as long as no
// time-out passes in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kx::term {

using KeyModifiers = std::uint8_t;
namespace key_mod {
inline constexpr KeyModifiers NONE = 0;
inline constexpr KeyModifiers SHIFT = 1 << 0;
inline constexpr KeyModifiers ALT = 1 << 1;
inline constexpr KeyModifiers CTRL = 1 << 2;
}  // namespace key_mod

enum class KeyCode : std::uint8_t {
    Char,  // the code point is in KeyEvent::ch
    Enter,
    Tab,
    BackTab,
    Backspace,
    Esc,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F,  // function key KeyEvent::ch (1-12)
};

// A key press. Ctrl+letter comes as Char with the lower-case letter and
// CTRL; an upper-case letter typed with Shift comes as Char with the
// upper-case letter and no SHIFT (the terminal does not say more).
struct KeyEvent {
    KeyCode code = KeyCode::Char;
    char32_t ch = 0;
    KeyModifiers modifiers = key_mod::NONE;

    bool operator==(const KeyEvent&) const = default;
};

enum class MouseButton : std::uint8_t { None, Left, Middle, Right };

enum class MouseKind : std::uint8_t {
    Down,        // a button was pressed
    Up,          // a button was released (button None when the form cannot tell)
    Drag,        // the pointer moved with `button` held
    Moved,       // the pointer moved with no button held
    ScrollUp,
    ScrollDown,
    ScrollLeft,
    ScrollRight,
};

// Column and row count from 0 at the top left of the screen.
struct MouseEvent {
    MouseKind kind = MouseKind::Down;
    MouseButton button = MouseButton::None;
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    KeyModifiers modifiers = key_mod::NONE;

    bool operator==(const MouseEvent&) const = default;
};

using Event = std::variant<KeyEvent, MouseEvent>;

// How long an incomplete sequence waits for the rest of its bytes.
inline constexpr std::uint64_t ESC_TIMEOUT_MS = 50;

// A readable form of an event for tests and debugging, e.g. "Ctrl+Up",
// "Char(q)", "Mouse(Down Left 3,4)".
std::string to_string(const Event& event);

class InputDecoder {
public:
    // Decodes `bytes` that arrived at `now_ms`; appends the events they
    // complete to `out`. Bytes still pending from an earlier call whose
    // time-out has passed are resolved first.
    void feed(std::string_view bytes, std::uint64_t now_ms, std::vector<Event>& out);

    // Resolves pending bytes once their time-out has passed by `now_ms`.
    void tick(std::uint64_t now_ms, std::vector<Event>& out);

    // When tick() will have something to resolve; nothing if no bytes wait.
    std::optional<std::uint64_t> deadline() const;

private:
    std::size_t parse(std::vector<Event>& out);
    std::string pending_;
    std::uint64_t pending_since_ = 0;
};

}  // namespace kx::term
