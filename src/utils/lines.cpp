#include "utils/lines.h"

namespace kx::lines {

bool is_ascii(std::string_view text) {
    // One OR over all bytes, which the compiler turns into wide operations.
    unsigned char seen = 0;
    for (char c : text) seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
}

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

bool is_space(char32_t c) {
    switch (c) {
        case U'\t': case U'\n': case 0x0B: case 0x0C: case U'\r': case U' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

char32_t next_code_point(std::string_view& text) {
    auto b0 = static_cast<unsigned char>(text[0]);
    size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (len > text.size()) len = text.size();
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
    text.remove_prefix(len);
    return c;
}

std::string_view trim_start(std::string_view text) {
    while (!text.empty()) {
        std::string_view rest = text;
        if (!is_space(next_code_point(rest))) break;
        text = rest;
    }
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        // Step back to the start of the last code point.
        size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::string_view last = text.substr(start);
        if (!is_space(next_code_point(last))) break;
        text = text.substr(0, start);
    }
    return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view first_word(std::string_view text) {
    text = trim_start(text);
    std::string_view rest = text;
    size_t len = 0;
    while (!rest.empty()) {
        std::string_view before = rest;
        if (is_space(next_code_point(rest))) break;
        len += before.size() - rest.size();
    }
    return text.substr(0, len);
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    for (text = trim_start(text); !text.empty(); text = trim_start(text.substr(words.back().size())))
        words.push_back(first_word(text));
    return words;
}

}  // namespace kx::lines
