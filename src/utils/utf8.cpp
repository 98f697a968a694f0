/*
 * Checks and repairs UTF-8 text, with every entry point built on first_fault. first_fault steps
 * over ASCII bytes one at a time and hands any other byte to term::decode_utf8, stopping at the
 * first sequence that does not decode as Ok. decode turns that first fault into an error message.
 * decode_lossy starts a new search after each fault, and is_valid only asks whether a fault
 * exists.
 */
#include "utils/utf8.h"

#include <optional>

#include <fmt/format.h>

#include "term/utf8.h"

namespace kx::utf8 {

namespace {

// The fault's start index and the decoder's whole result there. For an Invalid fault, bytes is the
// length decode_lossy skips before it searches again.
struct Fault {
    std::size_t index;
    term::Utf8Char what;  // Invalid or Truncated
};

// The first fault at or after `from`, or nothing when the rest is valid.
std::optional<Fault> first_fault(std::string_view bytes, std::size_t from) {
    std::size_t i = from;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const term::Utf8Char c = term::decode_utf8(bytes.substr(i));
        // On success c.bytes is the sequence length, so i always lands on the start of the next
        // code point.
        if (c.status != term::Utf8Char::Status::Ok) return Fault{i, c};
        i += c.bytes;
    }
    return std::nullopt;
}

}  // namespace

Result<std::string> decode(std::string_view bytes) {
    const auto fault = first_fault(bytes, 0);
    if (!fault) return std::string(bytes);
    if (fault->what.status == term::Utf8Char::Status::Truncated)
        return fail(fmt::format("incomplete utf-8 byte sequence from index {}", fault->index));
    return fail(fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault->what.bytes, fault->index));
}

std::string decode_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t pos = 0;
    while (auto fault = first_fault(bytes, pos)) {
        text.append(bytes.substr(pos, fault->index - pos));
        text.append(term::REPLACEMENT_CHARACTER);
        // A truncated sequence runs to the end of the input, so one U+FFFD ends the text; e.g.
        // "ab\xe2\x82" gives "ab" followed by U+FFFD.
        if (fault->what.status == term::Utf8Char::Status::Truncated) return text;
        pos = fault->index + fault->what.bytes;
    }
    text.append(bytes.substr(pos));
    return text;
}

bool is_valid(std::string_view bytes) { return !first_fault(bytes, 0); }

}  // namespace kx::utf8
