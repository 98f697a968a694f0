#include "utils/display_width.h"

#include "term/utf8.h"
#include "term/width.h"

namespace kx::text_width {

namespace {

// One piece of text: an escape sequence, one character or one stray byte.
struct Piece {
    size_t len;
    int width;
    bool escape;
};

Piece next_piece(std::string_view text, size_t i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0x1b) {
        size_t j = i + 1;
        if (j < text.size() && text[j] == '[') {
            // CSI: parameters and intermediates up to a final byte 0x40-0x7e.
            ++j;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
            if (j < text.size()) ++j;
        } else if (j < text.size()) {
            ++j;
        }
        return {j - i, 0, true};
    }
    const term::Utf8Char c = term::decode_utf8(text.substr(i));
    if (c.status != term::Utf8Char::Status::Ok) return {1, 1, false};
    const int width = term::code_point_width(c.code_point);
    // A character asked to show as an emoji (U+FE0F after it) is drawn two
    // columns wide by most terminals, whatever its own width.
    constexpr std::string_view EMOJI_PRESENTATION = "\xef\xb8\x8f";
    if (width == 1 && text.substr(i + c.bytes).starts_with(EMOJI_PRESENTATION)) {
        return {c.bytes + EMOJI_PRESENTATION.size(), 2, false};
    }
    return {c.bytes, width, false};
}

}  // namespace

int display_width(std::string_view text) {
    int width = 0;
    for (size_t i = 0; i < text.size();) {
        Piece p = next_piece(text, i);
        width += p.width;
        i += p.len;
    }
    return width;
}

std::string truncate_to_width(std::string_view text, int max_cols) {
    int width = 0;
    bool saw_escape = false;
    size_t i = 0;
    while (i < text.size()) {
        Piece p = next_piece(text, i);
        if (width + p.width > max_cols) break;
        width += p.width;
        saw_escape = saw_escape || p.escape;
        i += p.len;
    }
    std::string out(text.substr(0, i));
    if (i < text.size() && saw_escape) out += "\x1b[0m";
    return out;
}

}  // namespace kx::text_width
