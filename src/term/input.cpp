/*
 * Turns raw terminal input bytes into key and mouse events. InputDecoder keeps undecoded bytes in
 * pending_; feed appends new bytes, and parse repeatedly calls parse_one, which dispatches on the
 * leading bytes to plain keys, CSI, SS3 or an Alt prefix, each step giving an event, a skip or
 * Incomplete. Incomplete stops parsing and leaves its bytes pending until more arrive or tick, due
 * at the time deadline() reports, flushes them. to_string renders events as text.
 */
#include "term/input.h"

#include <array>

#include "term/utf8.h"

namespace kx::term {

namespace {

// Past this many bytes a CSI sequence is taken to be garbage.
constexpr std::size_t MAX_SEQUENCE = 64;
constexpr char ESC = '\x1b';

// Incomplete means more bytes may still finish the sequence, so nothing is consumed.
enum class Outcome { Event, Skip, Incomplete };

struct Step {
    Outcome outcome;
    std::size_t bytes = 0;  // consumed (Event, Skip)
    Event event{};
};

Step incomplete() { return {Outcome::Incomplete, 0, {}}; }
Step skip(std::size_t n) { return {Outcome::Skip, n, {}}; }
Step key(std::size_t n, KeyCode code, KeyModifiers mods = key_mod::NONE, char32_t ch = 0) {
    return {Outcome::Event, n, KeyEvent{code, ch, mods}};
}
Step mouse(std::size_t n, MouseEvent m) { return {Outcome::Event, n, m}; }

// Up to four numeric parameters of a CSI sequence; ':' sub-parameters are
// skipped, missing ones are 0, large ones saturate.
struct Params {
    std::array<std::uint32_t, 4> v{};
    std::size_t count = 0;
    // Turns false on a fifth parameter or any byte other than digits, ';' and ':', and the whole
    // sequence is then skipped.
    bool valid = true;

    std::uint32_t operator[](std::size_t i) const { return i < count ? v[i] : 0; }
};

// An empty string gives count 0; "1;5" gives {1, 5}, "38:2:1" gives just 38, and an empty
// parameter between separators reads 0.
Params parse_params(std::string_view s) {
    Params p;
    if (s.empty()) return p;
    p.count = 1;
    bool sub = false;
    for (char c : s) {
        if (c == ';') {
            if (p.count == p.v.size()) return {{}, 0, false};
            ++p.count;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9') {
            if (sub) continue;
            std::uint32_t& n = p.v[p.count - 1];
            // Once a value passes 100000 it stops growing, so it peaks near 1000009 and cannot
            // overflow.
            n = n > 100000 ? n : n * 10 + static_cast<std::uint32_t>(c - '0');
        } else {
            return {{}, 0, false};
        }
    }
    return p;
}

// xterm's modifier parameter: 1 + a bit set (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
KeyModifiers modifiers_from(std::uint32_t param) {
    if (param < 2) return key_mod::NONE;
    const std::uint32_t bits = (param - 1) & 0xF;
    KeyModifiers m = key_mod::NONE;
    if (bits & 1) m |= key_mod::SHIFT;
    if (bits & (2 | 8)) m |= key_mod::ALT;
    if (bits & 4) m |= key_mod::CTRL;
    return m;
}

// Reports are 1-based; 0 is treated as the first column, and anything above 65536 saturates at
// 65535.
std::uint16_t coordinate(std::uint32_t one_based) {
    if (one_based == 0) return 0;
    return static_cast<std::uint16_t>(one_based - 1 > 0xFFFF ? 0xFFFF : one_based - 1);
}

// The mouse report's button byte: low bits the button, then Shift (4),
// Alt (8), Ctrl (16), motion (32), wheel (64), extra buttons (128).
// `released` is the SGR form's final "m".
Step mouse_report(std::size_t n, std::uint32_t code, std::uint32_t x, std::uint32_t y, bool released) {
    MouseEvent m;
    m.column = coordinate(x);
    m.row = coordinate(y);
    if (code & 4) m.modifiers |= key_mod::SHIFT;
    if (code & 8) m.modifiers |= key_mod::ALT;
    if (code & 16) m.modifiers |= key_mod::CTRL;
    if (code & 128) return skip(n);  // buttons 8-11 mean nothing here
    const std::uint32_t low = code & 3;
    if (code & 64) {
        constexpr MouseKind WHEEL[] = {MouseKind::ScrollUp, MouseKind::ScrollDown, MouseKind::ScrollLeft,
                                       MouseKind::ScrollRight};
        m.kind = WHEEL[low];
        return mouse(n, m);
    }
    constexpr MouseButton BUTTONS[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                       MouseButton::None};
    m.button = BUTTONS[low];
    if (code & 32)
        m.kind = m.button == MouseButton::None ? MouseKind::Moved : MouseKind::Drag;
    else if (released || m.button == MouseButton::None)
        m.kind = MouseKind::Up;
    else
        m.kind = MouseKind::Down;
    return mouse(n, m);
}

// The key a letter stands for after CSI (with or without "1;m") or SS3.
bool letter_key(char c, KeyCode& code) {
    switch (c) {
        case 'A': code = KeyCode::Up; return true;
        case 'B': code = KeyCode::Down; return true;
        case 'C': code = KeyCode::Right; return true;
        case 'D': code = KeyCode::Left; return true;
        case 'H': code = KeyCode::Home; return true;
        case 'F': code = KeyCode::End; return true;
        default: return false;
    }
}

// The key of "\x1b[n~".
Step tilde_key(std::size_t n, std::uint32_t number, KeyModifiers mods) {
    switch (number) {
        case 1: case 7: return key(n, KeyCode::Home, mods);
        case 2: return key(n, KeyCode::Insert, mods);
        case 3: return key(n, KeyCode::Delete, mods);
        case 4: case 8: return key(n, KeyCode::End, mods);
        case 5: return key(n, KeyCode::PageUp, mods);
        case 6: return key(n, KeyCode::PageDown, mods);
        default: break;
    }
    // F1-F12 skip 16 and 22, as terminals do.
    constexpr std::uint32_t F_CODES[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (std::size_t i = 0; i < std::size(F_CODES); ++i)
        if (F_CODES[i] == number) return key(n, KeyCode::F, mods, static_cast<char32_t>(i + 1));
    return skip(n);
}

Step parse_csi(std::string_view s) {
    // s starts with ESC '['.
    if (s.size() < 3) return incomplete();
    // Coordinates arrive offset by 32, which leaves them 1-based for mouse_report; a button byte
    // below 32 cannot be a report, so all six bytes are dropped.
    if (s[2] == 'M') {  // X10 mouse: three raw bytes, each offset by 32
        if (s.size() < 6) return incomplete();
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
        if (b(3) < 32) return skip(6);
        const std::uint32_t x = b(4) >= 32 ? b(4) - 32 : 0, y = b(5) >= 32 ? b(5) - 32 : 0;
        return mouse_report(6, b(3) - 32, x, y, false);
    }
    if (s[2] == '[') {  // the Linux console's F1-F5
        if (s.size() < 4) return incomplete();
        if (s[3] >= 'A' && s[3] <= 'E') return key(4, KeyCode::F, key_mod::NONE, static_cast<char32_t>(s[3] - 'A' + 1));
        return skip(4);
    }
    std::size_t i = 2;
    char marker = 0;
    if (s[i] == '<' || s[i] == '=' || s[i] == '>' || s[i] == '?') marker = s[i++];
    const std::size_t params_from = i;
    // The cap applies wherever the reads happen to end, so the same bytes
    // give the same events however they are split.
    while (i < s.size() && i < MAX_SEQUENCE && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    const std::size_t params_to = i;
    while (i < s.size() && i < MAX_SEQUENCE && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    // Reaching the cap consumes the bytes scanned so far as garbage instead of waiting for more.
    if (i >= MAX_SEQUENCE) return skip(i);
    if (i >= s.size()) return incomplete();
    const char final_byte = s[i];
    // A byte that cannot be part of the sequence ends it unfinished; what
    // came before is dropped and that byte is read afresh.
    if (final_byte < 0x40 || final_byte > 0x7E) return skip(i);
    const std::size_t n = i + 1;
    const bool plain = params_to == i;  // no intermediate bytes
    const Params p = parse_params(s.substr(params_from, params_to - params_from));
    // Intermediate bytes or unusable parameters discard the whole sequence; no key is guessed from
    // it.
    if (!p.valid || !plain) return skip(n);

    // SGR mouse reports need exactly button, column and row; sequences with any other marker are
    // dropped.
    if (marker == '<') {
        if ((final_byte == 'M' || final_byte == 'm') && p.count == 3)
            return mouse_report(n, p[0], p[1], p[2], final_byte == 'm');
        return skip(n);
    }
    if (marker) return skip(n);

    KeyCode code;
    // The modifier is the second parameter: "\x1b[1;5A" is Ctrl+Up, and plain "\x1b[A" reads p[1]
    // as 0, no modifiers.
    if (letter_key(final_byte, code)) return key(n, code, modifiers_from(p[1]));
    switch (final_byte) {
        case '~': return tilde_key(n, p[0], modifiers_from(p[1]));
        case '^': return tilde_key(n, p[0], key_mod::CTRL);   // rxvt
        case 'Z': return key(n, KeyCode::BackTab, modifiers_from(p[1]));
        case 'P': case 'Q': case 'R': case 'S':
            // For example "\x1b[1;2P" is Shift+F1.
            return key(n, KeyCode::F, modifiers_from(p[1]), static_cast<char32_t>(final_byte - 'P' + 1));
        case 'M':  // urxvt mouse: button + 32, then 1-based column and row
            // Button values below 32 would wrap when 32 is removed, so they are skipped.
            if (p.count == 3 && p[0] >= 32) return mouse_report(n, p[0] - 32, p[1], p[2], false);
            return skip(n);
        case 'a': return key(n, KeyCode::Up, key_mod::SHIFT);  // rxvt
        case 'b': return key(n, KeyCode::Down, key_mod::SHIFT);
        case 'c': return key(n, KeyCode::Right, key_mod::SHIFT);
        case 'd': return key(n, KeyCode::Left, key_mod::SHIFT);
        default: return skip(n);  // focus reports, paste markers and the rest
    }
}

Step parse_ss3(std::string_view s) {
    // s starts with ESC 'O'.
    if (s.size() < 3) return incomplete();
    const char c = s[2];
    KeyCode code;
    if (letter_key(c, code)) return key(3, code);
    if (c >= 'P' && c <= 'S') return key(3, KeyCode::F, key_mod::NONE, static_cast<char32_t>(c - 'P' + 1));
    if (c == 'M') return key(3, KeyCode::Enter);
    switch (c) {  // rxvt's Ctrl+arrows
        case 'a': return key(3, KeyCode::Up, key_mod::CTRL);
        case 'b': return key(3, KeyCode::Down, key_mod::CTRL);
        case 'c': return key(3, KeyCode::Right, key_mod::CTRL);
        case 'd': return key(3, KeyCode::Left, key_mod::CTRL);
        default: return skip(3);
    }
}

// Precondition: s is non-empty and does not start with ESC.
Step parse_plain(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    switch (c) {
        case '\r': case '\n': return key(1, KeyCode::Enter);
        case '\t': return key(1, KeyCode::Tab);
        case 0x7F: case 0x08: return key(1, KeyCode::Backspace);
        case 0x00: return key(1, KeyCode::Char, key_mod::CTRL, U' ');
        default: break;
    }
    // Bytes 0x01-0x1A map to Ctrl+a to Ctrl+z, except those caught above: 0x08, 0x09, 0x0A and
    // 0x0D come out as Backspace, Tab and Enter.
    if (c < 0x1B) return key(1, KeyCode::Char, key_mod::CTRL, static_cast<char32_t>('a' + c - 1));
    // 0x1C to 0x1F become Ctrl+4 to Ctrl+7.
    if (c >= 0x1C && c < 0x20) return key(1, KeyCode::Char, key_mod::CTRL, static_cast<char32_t>('4' + c - 0x1C));
    const Utf8Char u = decode_utf8(s);
    // A partial UTF-8 character waits for more bytes, an invalid byte is dropped alone, and C1
    // code points U+0080-U+009F are dropped whole.
    if (u.status == Utf8Char::Status::Truncated) return incomplete();
    if (u.status == Utf8Char::Status::Invalid) return skip(1);
    if (u.code_point >= 0x80 && u.code_point < 0xA0) return skip(u.bytes);
    return key(u.bytes, KeyCode::Char, key_mod::NONE, u.code_point);
}

Step parse_one(std::string_view s) {
    if (s[0] != ESC) return parse_plain(s);
    if (s.size() == 1) return incomplete();
    if (s[1] == '[') return parse_csi(s);
    if (s[1] == 'O') return parse_ss3(s);
    // Only the first ESC is consumed, so the second starts the next step.
    if (s[1] == ESC) return key(1, KeyCode::Esc);
    // Esc before a key is how terminals send Alt with it.
    Step inner = parse_plain(s.substr(1));
    if (inner.outcome == Outcome::Event) {
        std::get<KeyEvent>(inner.event).modifiers |= key_mod::ALT;
        ++inner.bytes;
    } else if (inner.outcome == Outcome::Skip) {
        ++inner.bytes;
    }
    return inner;
}

}  // namespace

// Stops at the first Incomplete step and erases only what was consumed, so pending_ keeps just the
// bytes of the step that could not finish. Returns the byte count consumed.
std::size_t InputDecoder::parse(std::vector<Event>& out) {
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        const Step step = parse_one(std::string_view(pending_).substr(pos));
        if (step.outcome == Outcome::Incomplete) break;
        if (step.outcome == Outcome::Event) out.push_back(step.event);
        pos += step.bytes;
    }
    pending_.erase(0, pos);
    return pos;
}

void InputDecoder::feed(std::string_view bytes, std::uint64_t now_ms, std::vector<Event>& out) {
    // tick runs before appending, so a timed-out ESC is flushed as Esc instead of combining with
    // the new bytes into an Alt key.
    tick(now_ms, out);
    const bool was_empty = pending_.empty();
    pending_ += bytes;
    // Pending bytes are one unfinished sequence from their start, so once
    // anything is used up, what is left began in these bytes.
    if (parse(out) > 0 || was_empty) pending_since_ = now_ms;
}

void InputDecoder::tick(std::uint64_t now_ms, std::vector<Event>& out) {
    // After the timeout a lone ESC becomes Esc and ESC [ or ESC O becomes Alt with that character;
    // any other leftover, such as a cut-off CSI or partial UTF-8, is dropped without an event.
    if (pending_.empty() || now_ms < pending_since_ + ESC_TIMEOUT_MS) return;
    if (pending_ == "\x1b")
        out.push_back(KeyEvent{KeyCode::Esc, 0, key_mod::NONE});
    else if (pending_ == "\x1b[")
        out.push_back(KeyEvent{KeyCode::Char, U'[', key_mod::ALT});
    else if (pending_ == "\x1bO")
        out.push_back(KeyEvent{KeyCode::Char, U'O', key_mod::ALT});
    pending_.clear();
}

// When tick should next be called; none while nothing is pending.
std::optional<std::uint64_t> InputDecoder::deadline() const {
    if (pending_.empty()) return std::nullopt;
    return pending_since_ + ESC_TIMEOUT_MS;
}

namespace {

const char* key_name(KeyCode code) {
    switch (code) {
        case KeyCode::Char: return "Char";
        case KeyCode::Enter: return "Enter";
        case KeyCode::Tab: return "Tab";
        case KeyCode::BackTab: return "BackTab";
        case KeyCode::Backspace: return "Backspace";
        case KeyCode::Esc: return "Esc";
        case KeyCode::Up: return "Up";
        case KeyCode::Down: return "Down";
        case KeyCode::Left: return "Left";
        case KeyCode::Right: return "Right";
        case KeyCode::Home: return "Home";
        case KeyCode::End: return "End";
        case KeyCode::PageUp: return "PageUp";
        case KeyCode::PageDown: return "PageDown";
        case KeyCode::Insert: return "Insert";
        case KeyCode::Delete: return "Delete";
        case KeyCode::F: return "F";
    }
    // Reached only for values outside the named enumerators.
    return "?";
}

// Prefixes always appear in the order Ctrl, Alt, Shift.
std::string modifier_prefix(KeyModifiers m) {
    std::string out;
    if (m & key_mod::CTRL) out += "Ctrl+";
    if (m & key_mod::ALT) out += "Alt+";
    if (m & key_mod::SHIFT) out += "Shift+";
    return out;
}

}  // namespace

// Keys print as, for example, "Ctrl+Char(a)" or "Shift+F6"; mouse kind and button names are looked
// up by each enum's underlying value.
std::string to_string(const Event& event) {
    if (const auto* k = std::get_if<KeyEvent>(&event)) {
        std::string out = modifier_prefix(k->modifiers) + key_name(k->code);
        if (k->code == KeyCode::Char) {
            out += '(';
            append_utf8(out, k->ch);
            out += ')';
        } else if (k->code == KeyCode::F) {
            out += std::to_string(k->ch);
        }
        return out;
    }
    const auto& m = std::get<MouseEvent>(event);
    constexpr const char* KINDS[] = {"Down", "Up", "Drag", "Moved", "ScrollUp", "ScrollDown", "ScrollLeft",
                                     "ScrollRight"};
    constexpr const char* BUTTONS[] = {"None", "Left", "Middle", "Right"};
    return "Mouse(" + modifier_prefix(m.modifiers) + KINDS[static_cast<int>(m.kind)] + " " +
           BUTTONS[static_cast<int>(m.button)] + " " + std::to_string(m.column) + "," + std::to_string(m.row) +
           ")";
}

}  // namespace kx::term
