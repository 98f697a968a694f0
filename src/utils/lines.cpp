/*
 * Splits tool output into lines and trims or splits it on Unicode white space, always returning
 * views into the caller's text. Every character test goes through front_char, which decodes one
 * code point with term::decode_utf8. A byte sequence that does not decode as Ok is stepped over by
 * its reported length and never counts as space. trim_end first steps back over continuation bytes
 * to find the last code point. split_words is built from trim_start and first_word.
 */
#include "utils/lines.h"

#include "term/utf8.h"

namespace kx::lines {

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> out;
    // Stopping on empty text is what keeps a final "\n" from adding an empty last line. For
    // example, "\n\n" gives two empty lines and "a\n" gives one.
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Only a "\r" directly before a "\n" is dropped, so an unterminated last line keeps a
        // trailing "\r".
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
            // U+2000 to U+200A are the typographic spaces, from en quad to hair space.
            return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// The character at the front of some text.
struct Front {
    std::size_t bytes;
    bool space;
};

Front front_char(std::string_view text) {
    const term::Utf8Char c = term::decode_utf8(text);
    // A malformed character is never space, so trimming and word splitting stop at it.
    return {c.bytes, c.status == term::Utf8Char::Status::Ok && is_space(c.code_point)};
}

}  // namespace

std::string_view trim_start(std::string_view text) {
    while (!text.empty()) {
        const Front front = front_char(text);
        if (!front.space) break;
        text.remove_prefix(front.bytes);
    }
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        // Step back to the start of the last code point.
        size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const Front last = front_char(text.substr(start));
        // If the decoded character is shorter than the bytes from start to the end, those bytes
        // are not one well-formed character, so trimming stops instead of cutting into them.
        if (!last.space || last.bytes != text.size() - start) break;
        text = text.substr(0, start);
    }
    return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view first_word(std::string_view text) {
    text = trim_start(text);
    size_t len = 0;
    while (len < text.size()) {
        const Front front = front_char(text.substr(len));
        if (front.space) break;
        len += front.bytes;
    }
    return text.substr(0, len);
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    // Each pass advances past the word just pushed (words.back()) and trims again. Text is
    // non-empty and starts with a non-space character after trim_start, so first_word takes at
    // least that character.
    for (text = trim_start(text); !text.empty(); text = trim_start(text.substr(words.back().size())))
        words.push_back(first_word(text));
    return words;
}

}  // namespace kx::lines
