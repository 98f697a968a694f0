#include "commands/kube/track/text.h"

#include <utf8proc.h>

namespace kx::kube::text {

namespace {

// The unconditional one-to-many upper-case mappings that yield Latin letters.
// Every other one-to-many mapping yields Greek or Armenian letters, where the
// one-code-point mapping utf8proc gives contains the same Latin letters (none).
struct Expansion {
    utf8proc_int32_t from;
    std::string_view to;
};
constexpr Expansion EXPANSIONS[] = {
    {0x00DF, "SS"},           {0x0149, "\u02BCN"},      {0x01F0, "J\u030C"},      {0x1E96, "H\u0331"},
    {0x1E97, "T\u0308"},      {0x1E98, "W\u030A"},      {0x1E99, "Y\u030A"},      {0x1E9A, "A\u02BE"},
    {0xFB00, "FF"},           {0xFB01, "FI"},           {0xFB02, "FL"},           {0xFB03, "FFI"},
    {0xFB04, "FFL"},          {0xFB05, "ST"},           {0xFB06, "ST"},
};

}  // namespace

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
            ++i;
            continue;
        }
        utf8proc_int32_t cp = -1;
        const auto n = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (n <= 0) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(n);
        bool expanded = false;
        for (const auto& e : EXPANSIONS) {
            if (e.from == cp) {
                out.append(e.to);
                expanded = true;
                break;
            }
        }
        if (expanded) continue;
        utf8proc_uint8_t buf[4];
        const auto len = utf8proc_encode_char(utf8proc_toupper(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    }
    return out;
}

}  // namespace kx::kube::text
