// UTF-8 checks of whole texts, such as the bytes outside programs print.
// Built on the one code-point decoder in term/utf8.h. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace kx::utf8 {

// The bytes as text when they are valid UTF-8. Otherwise the decoder's
// message for the first fault: "invalid utf-8 sequence of {n} bytes from
// index {i}", or "incomplete utf-8 byte sequence from index {i}" for a
// sequence cut off by the end of the input.
Result<std::string> decode(std::string_view bytes);

// The text with each invalid sequence (its longest valid-looking prefix, at
// least one byte) replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

// Whether the bytes are valid UTF-8.
bool is_valid(std::string_view bytes);

}  // namespace kx::utf8
