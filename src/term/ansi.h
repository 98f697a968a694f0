// ANSI text to styled text, as an error-chain result; see ansi_parse.h for
// what is kept and what is dropped.
#pragma once

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/error.h"
#include "term/ansi_parse.h"
#include "term/text.h"

namespace kx::term {

// The styled text, or "malformed escape sequence at byte N" when the input
// holds a malformed sequence; callers then show the text plain
// (Text::raw), which is safe because the buffer drops control characters.
inline Result<Text> ansi_to_text(std::string_view input) {
    AnsiParse parsed = parse_ansi(input);
    if (parsed.malformed_at)
        return fail(fmt::format("malformed escape sequence at byte {}", *parsed.malformed_at));
    return std::move(parsed.text);
}

}  // namespace kx::term
