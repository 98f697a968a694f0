// Turning text with terminal escape sequences into styled text.
//
// SGR sequences ("\x1b[...m") become styles: attributes 1-9 (and 21,
// double underline, as underline) and their resets 22-29, the 16 colours (30-37, 90-97, 40-47, 100-107), 256-colour
// and 24-bit colours (38/48 with ;5;n or ;2;r;g;b, or the same with
// colons), defaults 39/49, and 0 (or nothing) for a full reset; other
// numbers are ignored. The style carries on across lines. Every other
// sequence is dropped whole: CSI (cursor moves, clears, private modes), OSC
// (titles, clipboard writes, hyperlinks), DCS, SOS, PM, APC, other ESC
// sequences, and the C0 and C1 control characters except "\n" (which ends a
// line) and "\t" (kept for the buffer to expand). Invalid UTF-8 bytes
// become U+FFFD.
//
// A sequence is malformed when it is cut off by the end of the text or by a
// byte that cannot belong to it (a control character inside a CSI, a
// string not ended by BEL or ST), or when an SGR colour is incomplete or
// out of range. Pure function, callable from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "term/text.h"

namespace kx::term {

struct AnsiParse {
    Text text;
    // Byte offset of the first malformed sequence, if any (then `text` is
    // what was converted so far and should not be used).
    std::optional<std::size_t> malformed_at;
};

AnsiParse parse_ansi(std::string_view input);

}  // namespace kx::term
