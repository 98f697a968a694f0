/*
 * Splits UTF-8 text into grapheme clusters and sums their column widths. next_cluster reads one
 * cluster at the front of a non-empty view, taking its width from the base code point alone, and
 * display_width walks the text with it.
 */
#include "term/width.h"

#include <utf8proc.h>

#include "term/utf8.h"

namespace kx::term {

namespace {

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

}  // namespace

int code_point_width(char32_t cp) {
    if (is_control(cp)) return 0;
    const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
    // Whatever utf8proc reports is clamped to 0, 1 or 2.
    return width > 2 ? 2 : (width < 0 ? 0 : width);
}

Cluster next_cluster(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    char32_t base = 0;
    std::size_t len = 0;
    if (lead < 0x80) {
        if (is_control(lead)) return {1, 0, true, false};
        // The common case: an ASCII character followed by another ASCII
        // byte, which can never extend it.
        if (text.size() == 1 || static_cast<unsigned char>(text[1]) < 0x80) return {1, 1, false, false};
        base = lead;
        len = 1;
    } else {
        const Utf8Char c = decode_utf8(text);
        // A bad byte is consumed alone, so the walk resumes on the next byte.
        if (c.status != Utf8Char::Status::Ok) return {1, 1, false, true};
        if (is_control(c.code_point)) return {c.bytes, 0, true, false};
        base = c.code_point;
        len = c.bytes;
    }

    utf8proc_int32_t state = 0;
    char32_t prev = base;
    // Code points join the cluster until utf8proc reports a grapheme break, or an invalid sequence
    // or control character comes; "e" followed by U+0301 becomes one 3-byte cluster of width 1.
    while (len < text.size()) {
        const Utf8Char c = decode_utf8(text.substr(len));
        if (c.status != Utf8Char::Status::Ok || is_control(c.code_point)) break;
        if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                             static_cast<utf8proc_int32_t>(c.code_point), &state))
            break;
        prev = c.code_point;
        len += c.bytes;
    }
    return {len, code_point_width(base), false, false};
}

std::size_t display_width(std::string_view text) {
    std::size_t total = 0;
    while (!text.empty()) {
        const Cluster c = next_cluster(text);
        total += static_cast<std::size_t>(c.width);
        text.remove_prefix(c.bytes);
    }
    return total;
}

}  // namespace kx::term
