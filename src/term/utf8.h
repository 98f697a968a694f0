// UTF-8 one code point at a time: the decoder and encoder every layer uses,
// and the quick ASCII test that spares most texts the decoder.
// Decoding is strict: overlong forms, surrogates and values past U+10FFFF
// are invalid. Pure, callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx::term {

struct Utf8Char {
    enum class Status { Ok, Invalid, Truncated };
    Status status = Status::Invalid;
    char32_t code_point = 0;  // valid when Ok
    // Ok: the bytes of the code point. Invalid: the bytes of the broken
    // sequence, that is its lead byte and the continuation bytes that fit
    // before the fault (at least 1). Truncated: all of the text.
    std::size_t bytes = 1;
};

// The code point at the start of `text` (which must not be empty).
// Truncated means the bytes present are a valid beginning of a longer one.
Utf8Char decode_utf8(std::string_view text);

// Appends the UTF-8 form of `cp`; nothing when it is no Unicode scalar value
// (a surrogate, or past U+10FFFF), so the result stays valid UTF-8.
void append_utf8(std::string& out, char32_t cp);

// Removes the last code point of `text`: its continuation bytes and the byte
// before them. Does nothing to an empty text.
void pop_code_point(std::string& text);

// Whether every byte is ASCII (and so the text is valid UTF-8). Cheap: a
// fast path before a full check of large outputs.
bool is_ascii(std::string_view bytes);

inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xef\xbf\xbd";

}  // namespace kx::term
