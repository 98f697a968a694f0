/*
 * Finds where the escape sequence at the start of a text ends and classifies it. scan_escape
 * dispatches on the byte after ESC to csi, to control_string, or to the intermediates-and-final
 * and two-byte cases. A Malformed result counts the bytes before the fault, so a reader can drop
 * them and resume at the byte that broke the sequence.
 */
#include "term/escape.h"

namespace kx::term {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;

unsigned char byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool in_range(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

EscapeSequence malformed(std::size_t before_fault) { return {EscapeSequence::Kind::Malformed, before_fault, {}}; }

// Parameter bytes are 0x30-0x3F, intermediates 0x20-0x2F and the final byte 0x40-0x7E;
// "\x1b[1;31m" gives Sgr, length 7 and params "1;31", a view into s.
EscapeSequence csi(std::string_view s) {
    std::size_t i = 2;
    const std::size_t params_from = i;
    while (i < s.size() && in_range(byte_at(s, i), 0x30, 0x3F)) ++i;
    const std::size_t params_to = i;
    while (i < s.size() && in_range(byte_at(s, i), 0x20, 0x2F)) ++i;
    // i is s.size() when the text was cut off, otherwise the index of the byte that cannot end the
    // sequence.
    if (i >= s.size() || !in_range(byte_at(s, i), 0x40, 0x7E)) return malformed(i);
    const std::string_view params = s.substr(params_from, params_to - params_from);
    const bool private_marker = !params.empty() && static_cast<unsigned char>(params[0]) >= 0x3C;
    if (s[i] == 'm' && params_to == i && !private_marker) return {EscapeSequence::Kind::Sgr, i + 1, params};
    return {EscapeSequence::Kind::Other, i + 1, {}};
}

// OSC, DCS, SOS, PM and APC run to BEL or ST (ESC \ or U+009C). A line feed
// or any other ESC inside means the string was never ended.
EscapeSequence control_string(std::string_view s) {
    for (std::size_t i = 2; i < s.size(); ++i) {
        const unsigned char c = byte_at(s, i);
        if (c == BEL) return {EscapeSequence::Kind::Other, i + 1, {}};
        if (c == ESC) {
            if (i + 1 < s.size() && s[i + 1] == '\\') return {EscapeSequence::Kind::Other, i + 2, {}};
            return malformed(i);
        }
        // U+009C arrives as the UTF-8 pair C2 9C; a lone 0x9C byte is not taken as ST.
        if (c == 0xC2 && i + 1 < s.size() && byte_at(s, i + 1) == 0x9C) return {EscapeSequence::Kind::Other, i + 2, {}};
        if (c == '\n') return malformed(i);
    }
    return malformed(s.size());
}

}  // namespace

EscapeSequence scan_escape(std::string_view s) {
    if (s.size() < 2) return malformed(s.size());
    const unsigned char kind = byte_at(s, 1);
    switch (kind) {
        case '[': return csi(s);
        case ']': case 'P': case 'X': case '^': case '_': return control_string(s);
        default: break;
    }
    if (in_range(kind, 0x20, 0x2F)) {  // ESC, intermediates, final: charsets and the like
        // Starting at 1 counts the kind byte itself as the first intermediate; "\x1b(B" ends at
        // the final B with length 3.
        std::size_t i = 1;
        while (i < s.size() && in_range(byte_at(s, i), 0x20, 0x2F)) ++i;
        if (i >= s.size() || !in_range(byte_at(s, i), 0x30, 0x7E)) return malformed(i);
        return {EscapeSequence::Kind::Other, i + 1, {}};
    }
    if (in_range(kind, 0x30, 0x7E)) return {EscapeSequence::Kind::Other, 2, {}};
    // Control bytes, DEL and bytes from 0x80 up after ESC give length 1, so only the ESC is
    // dropped.
    return malformed(1);
}

}  // namespace kx::term
