// Decoding one UTF-8 code point, strictly: overlong forms, surrogates and
// values past U+10FFFF are invalid. Pure, callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx::term {

struct Utf8Char {
    enum class Status { Ok, Invalid, Truncated };
    Status status = Status::Invalid;
    char32_t code_point = 0;  // valid when Ok
    std::size_t bytes = 1;    // consumed when Ok; 1 when Invalid; what is there when Truncated
};

// The code point at the start of `text` (which must not be empty).
// Truncated means the bytes present are a valid beginning of a longer one.
Utf8Char decode_utf8(std::string_view text);

// Appends the UTF-8 form of a valid code point.
void append_utf8(std::string& out, char32_t cp);

inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xef\xbf\xbd";

}  // namespace kx::term
