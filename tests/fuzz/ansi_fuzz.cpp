// Text with escape sequences: the converter and the sanitiser must neither
// crash nor read out of bounds, and nothing they keep may be a control
// character (the sanitiser's colours aside).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "term/ansi_parse.h"
#include "term/escape.h"
#include "term/sanitize.h"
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

// Every ESC left by sanitize_colored starts a whole SGR, and the rest is safe.
bool is_safe_colored(std::string_view s) {
    std::string plain;
    while (!s.empty()) {
        const std::size_t esc = s.find('\x1b');
        plain.append(s.substr(0, esc));
        if (esc == std::string_view::npos) break;
        const kx::term::EscapeSequence seq = kx::term::scan_escape(s.substr(esc));
        if (seq.kind != kx::term::EscapeSequence::Kind::Sgr) return false;
        s.remove_prefix(esc + seq.length);
    }
    std::string no_lf;
    for (char c : plain)
        if (c != '\n') no_lf += c;
    return is_safe(no_lf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string line = kx::term::sanitize_line(input);
    const std::string colored = kx::term::sanitize_colored(input);
    if (line.find('\t') != std::string::npos || !is_safe(line) || !is_safe_colored(colored)) std::abort();
    if (kx::term::sanitize_colored(colored) != colored) std::abort();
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
