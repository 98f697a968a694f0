// Text with escape sequences: the converter must neither crash nor read out
// of bounds, and nothing it keeps may be a control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "term/ansi_parse.h"
#include "term/utf8.h"

namespace {

bool is_safe(std::string_view s) {
    while (!s.empty()) {
        const kx::term::Utf8Char c = kx::term::decode_utf8(s);
        if (c.status != kx::term::Utf8Char::Status::Ok) return false;  // U+FFFD is put in instead
        const char32_t cp = c.code_point;
        if ((cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp < 0xA0)) return false;
        s.remove_prefix(c.bytes);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const kx::term::AnsiParse parsed = kx::term::parse_ansi(input);
    if (parsed.malformed_at) {
        if (*parsed.malformed_at >= size || input[*parsed.malformed_at] != '\x1b') std::abort();
        return 0;
    }
    for (const kx::term::Line& line : parsed.text.lines)
        for (const kx::term::Span& span : line.spans)
            if (span.content.empty() || !is_safe(span.content)) std::abort();
    return 0;
}
