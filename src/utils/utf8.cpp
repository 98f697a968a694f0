#include "utils/utf8.h"

#include <optional>

#include <fmt/format.h>

namespace kx::utf8 {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

struct Fault {
    size_t index;
    // Bytes of the invalid sequence; nothing when the input ends inside one.
    std::optional<size_t> length;
};

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The allowed range of the second byte for a lead byte; the other
// continuation bytes are always 0x80..0xBF. Rules out overlong forms,
// surrogates and values above U+10FFFF.
struct Lead {
    size_t width;  // 0: not a lead byte
    unsigned char lo = 0x80, hi = 0xBF;
};

Lead lead_of(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    if (b >= 0xF1 && b <= 0xF3) return {4};
    return {0};
}

// The first fault at or after `from`, or nothing when the rest is valid.
std::optional<Fault> first_fault(std::string_view bytes, size_t from) {
    size_t i = from;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const Lead lead = lead_of(b);
        if (lead.width == 0) return Fault{i, 1};
        for (size_t k = 1; k < lead.width; ++k) {
            if (i + k >= bytes.size()) return Fault{i, std::nullopt};
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            const bool ok = k == 1 ? (c >= lead.lo && c <= lead.hi) : is_continuation(c);
            if (!ok) return Fault{i, k};
        }
        i += lead.width;
    }
    return std::nullopt;
}

}  // namespace

Result<std::string> decode(std::string_view bytes) {
    const auto fault = first_fault(bytes, 0);
    if (!fault) return std::string(bytes);
    if (!fault->length) return fail(fmt::format("incomplete utf-8 byte sequence from index {}", fault->index));
    return fail(fmt::format("invalid utf-8 sequence of {} bytes from index {}", *fault->length, fault->index));
}

std::string decode_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    size_t pos = 0;
    while (auto fault = first_fault(bytes, pos)) {
        text.append(bytes.substr(pos, fault->index - pos));
        text.append(REPLACEMENT);
        if (!fault->length) return text;
        pos = fault->index + *fault->length;
    }
    text.append(bytes.substr(pos));
    return text;
}

}  // namespace kx::utf8
