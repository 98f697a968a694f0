// Where a terminal escape sequence ends: the one scanner under the ANSI
// converter and the sanitiser, so both agree on what a sequence is.
//
// Recognised: CSI (ESC [ parameters intermediates final), the control
// strings OSC, DCS, SOS, PM and APC (ESC ] P X ^ _ … ended by BEL, ESC \ or
// U+009C), ESC with intermediates and a final byte (charsets and the like),
// and two-byte sequences (ESC 7, ESC c, ESC M, …). Pure, callable from any
// thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace kx::term {

struct EscapeSequence {
    enum class Kind {
        Sgr,        // ESC [ parameters m, with no private marker (< = > ?) or intermediates
        Other,      // any other whole sequence
        Malformed,  // cut off by the end of the text or by a byte that cannot belong to it
    };
    Kind kind = Kind::Malformed;
    // Sgr, Other: the bytes of the whole sequence. Malformed: the bytes
    // before the fault (at least 1, the ESC), so a reader that skips them
    // goes on at the byte that broke the sequence.
    std::size_t length = 1;
    // Sgr: the parameter bytes, for example "1;31" of ESC [ 1 ; 3 1 m. They
    // may still hold bytes no colour uses ("1=2"): the reader decides.
    std::string_view sgr_params;
};

// The sequence at the start of `text`, whose first byte must be ESC (0x1B).
EscapeSequence scan_escape(std::string_view text);

}  // namespace kx::term
