/*
 * Decodes, encodes and trims UTF-8 by hand: the decoder checks the lead byte, narrows the first
 * continuation range and folds six bits per byte; the encoder picks its form by range; the trimmer
 * works back from the end; the ASCII test checks high bits a word at a time.
 */
#include "term/utf8.h"

#include <cstdint>
#include <cstring>

namespace kx::term {

Utf8Char decode_utf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {Utf8Char::Status::Ok, lead, 1};

    std::size_t need = 0;
    char32_t cp = 0;
    // The second byte's range is narrowed for the leads that would otherwise
    // allow overlong forms, surrogates or values past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5-FF as lead bytes give the default result: Invalid over
        // one byte.
        return {};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // Running out of text before a bad byte is seen means Truncated, with bytes set to the
        // whole text.
        if (i >= text.size()) return {Utf8Char::Status::Truncated, 0, text.size()};
        const unsigned char c = byte(i);
        const unsigned char min = i == 1 ? lo : 0x80;
        const unsigned char max = i == 1 ? hi : 0xBF;
        // bytes = i counts the lead byte and the i - 1 continuation bytes already accepted.
        if (c < min || c > max) return {Utf8Char::Status::Invalid, 0, i};
        // Example: E2 82 AC starts at cp 0x2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    return {Utf8Char::Status::Ok, cp, need + 1};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Example: U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void pop_code_point(std::string& text) {
    while (!text.empty()) {
        const bool continuation = (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80;
        text.pop_back();
        // A text made only of continuation bytes is emptied whole.
        if (!continuation) return;
    }
}

bool is_ascii(std::string_view bytes) {
    // Eight bytes at a time; most of what the tools print is ASCII.
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        // memcpy reads the word even when it is unaligned; the mask tests each byte's high bit
        // whatever the byte order.
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) & 0x80) return false;
    return true;
}

}  // namespace kx::term
