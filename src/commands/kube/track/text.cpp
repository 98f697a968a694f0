/*
 * Upper-cases UTF-8 text one code point at a time. ASCII is mapped directly. A decoded code point
 * is first looked up in the table of one-to-many mappings, and otherwise goes through utf8proc's
 * single-code-point upper-case mapping. A byte that does not begin a valid sequence is copied
 * unchanged.
 */
#include "commands/kube/track/text.h"

#include <utf8proc.h>

#include "term/utf8.h"

namespace kx::kube::text {

namespace {

// The unconditional one-to-many upper-case mappings that yield Latin letters.
// Every other one-to-many mapping yields Greek or Armenian letters, where the
// one-code-point mapping utf8proc gives contains the same Latin letters (none).
struct Expansion {
    utf8proc_int32_t from;
    std::string_view to;
};
constexpr Expansion EXPANSIONS[] = {
    {0x00DF, "SS"},           {0x0149, "\u02BCN"},      {0x01F0, "J\u030C"},      {0x1E96, "H\u0331"},
    {0x1E97, "T\u0308"},      {0x1E98, "W\u030A"},      {0x1E99, "Y\u030A"},      {0x1E9A, "A\u02BE"},
    {0xFB00, "FF"},           {0xFB01, "FI"},           {0xFB02, "FL"},           {0xFB03, "FFI"},
    {0xFB04, "FFL"},          {0xFB05, "ST"},           {0xFB06, "ST"},
};

}  // namespace

std::string to_upper(std::string_view text) {
    std::string out;
    // Only a starting size: expansions can make the result longer than the input.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // ASCII bytes never begin a multi-byte sequence, so they skip the decoder; only a to z
        // change.
        if (c < 0x80) {
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
            ++i;
            continue;
        }
        const term::Utf8Char u = term::decode_utf8(text.substr(i));
        // On an invalid or truncated sequence only its first byte is copied and the scan moves one
        // byte on, so the following bytes are examined again on their own.
        if (u.status != term::Utf8Char::Status::Ok) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        i += u.bytes;
        const auto cp = static_cast<utf8proc_int32_t>(u.code_point);
        bool expanded = false;
        // A linear search of fifteen entries. It comes before utf8proc, whose one-code-point
        // result would lose the extra letters.
        for (const auto& e : EXPANSIONS) {
            if (e.from == cp) {
                out.append(e.to);
                expanded = true;
                break;
            }
        }
        if (expanded) continue;
        term::append_utf8(out, static_cast<char32_t>(utf8proc_toupper(cp)));
    }
    return out;
}

}  // namespace kx::kube::text
