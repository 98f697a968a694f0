/*
 * Filters text in one pass by byte class: runs of printable ASCII are copied, escape sequences are
 * measured by scan_escape and either copied whole or skipped, C0 controls and DEL are dropped
 * except line feed and tab in coloured mode, and all other bytes are decoded as UTF-8.
 */
#include "term/sanitize.h"

#include "term/escape.h"
#include "term/utf8.h"

namespace kx::term {

namespace {

// Empty parameters pass this test.
bool plain_sgr_params(std::string_view params) {
    for (char c : params)
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return false;
    return true;
}

std::string sanitize(std::string_view in, bool colored) {
    std::string out;
    out.reserve(in.size());
    std::size_t pos = 0;
    while (pos < in.size()) {
        const auto c = static_cast<unsigned char>(in[pos]);
        if (c >= 0x20 && c < 0x7F) {
            const std::size_t from = pos;
            while (pos < in.size() && static_cast<unsigned char>(in[pos]) >= 0x20 &&
                   static_cast<unsigned char>(in[pos]) < 0x7F)
                ++pos;
            out.append(in.substr(from, pos - from));
        } else if (c == 0x1B) {
            const EscapeSequence seq = scan_escape(in.substr(pos));
            if (colored && seq.kind == EscapeSequence::Kind::Sgr && plain_sgr_params(seq.sgr_params))
                out.append(in.substr(pos, seq.length));
            // The sequence is skipped by its full length whether it was copied or not.
            pos += seq.length;
        } else if (c < 0x80) {
            if (colored && (c == '\n' || c == '\t')) out += static_cast<char>(c);
            ++pos;  // other C0 controls and DEL
        } else {
            const Utf8Char u = decode_utf8(in.substr(pos));
            if (u.status != Utf8Char::Status::Ok) {
                out.append(REPLACEMENT_CHARACTER);
                // A truncated sequence can only end the text, so one U+FFFD replaces all of it and
                // the loop stops; an invalid one skips just its broken bytes.
                pos += u.status == Utf8Char::Status::Invalid ? u.bytes : in.size() - pos;
                continue;
            }
            if (u.code_point >= 0xA0) out.append(in.substr(pos, u.bytes));  // C1 controls are dropped
            pos += u.bytes;
        }
    }
    return out;
}

}  // namespace

std::string sanitize_line(std::string_view text) { return sanitize(text, false); }

std::string sanitize_colored(std::string_view text) { return sanitize(text, true); }

}  // namespace kx::term
