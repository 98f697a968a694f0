#include "commands/show/ascii_search.h"

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kx::show {

namespace {

// Sixteen bytes compared at once. GCC lowers these operations to SSE2 on
// x86-64 and to the vector unit of other targets.
using Block = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t WIDTH = sizeof(Block);

Block load(const char* at) {
    Block block;
    std::memcpy(&block, at, WIDTH);
    return block;
}

Block splat(unsigned char byte) { return Block{} + byte; }

// 0xFF in every byte where the two blocks agree, 0 elsewhere.
Block same(Block a, Block b) { return (Block)(a == b); }

bool is_ascii_letter(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }

// A needle with what the block scan compares: its first and last byte, and
// the case bit set in the text before comparing (only where that byte is a
// letter, so "@" never passes for "`").
struct Needle {
    std::string_view text;
    Block first, first_case, last, last_case;

    explicit Needle(std::string_view needle) : text(needle) {
        const auto front = static_cast<unsigned char>(needle.front());
        const auto back = static_cast<unsigned char>(needle.back());
        first = splat(front);
        first_case = splat(is_ascii_letter(front) ? 0x20 : 0);
        last = splat(back);
        last_case = splat(is_ascii_letter(back) ? 0x20 : 0);
    }

    // Whether the needle starts at `p`, which has at least its length of bytes.
    bool starts_at(const char* p) const {
        for (std::size_t k = 0; k < text.size(); ++k) {
            auto c = static_cast<unsigned char>(p[k]);
            if (static_cast<unsigned>(c - 'A') < 26u) c |= 0x20;
            if (c != static_cast<unsigned char>(text[k])) return false;
        }
        return true;
    }
};

// The first place at or after `from` where one of the needles starts, or npos.
std::size_t find_any(std::string_view text, std::size_t from, const std::vector<Needle>& needles,
                     std::size_t longest) {
    const char* base = text.data();
    const std::size_t size = text.size();
    std::size_t i = from;
    // Each block tries the sixteen places i..i+15 for every needle at once:
    // its first byte there and its last byte its length further on. Only the
    // places where both agree are compared in full.
    const std::size_t reach = longest - 1 + WIDTH;  // bytes a block reads from i on
    if (size >= reach) {
        for (const std::size_t stop = size - reach; i <= stop; i += WIDTH) {
            const Block here = load(base + i);
            Block hits{};
            for (const auto& needle : needles) {
                const Block there = load(base + i + needle.text.size() - 1);
                hits |= same(here | needle.first_case, needle.first) & same(there | needle.last_case, needle.last);
            }
            std::uint64_t halves[2];
            std::memcpy(halves, &hits, WIDTH);
            if ((halves[0] | halves[1]) == 0) continue;
            unsigned char flags[WIDTH];
            std::memcpy(flags, &hits, WIDTH);
            for (std::size_t k = 0; k < WIDTH; ++k) {
                if (!flags[k]) continue;
                for (const auto& needle : needles)
                    if (needle.starts_at(base + i + k)) return i + k;
            }
        }
    }
    for (; i < size; ++i)
        for (const auto& needle : needles)
            if (needle.text.size() <= size - i && needle.starts_at(base + i)) return i;
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> ascii_lines_containing(std::string_view text, const std::vector<std::string>& needles) {
    std::vector<std::string_view> found;
    if (needles.empty()) return found;
    std::vector<Needle> prepared;
    std::size_t longest = 0;
    for (const auto& needle : needles) {
        prepared.emplace_back(needle);
        longest = std::max(longest, needle.size());
    }
    const char* base = text.data();
    std::size_t from = 0;  // always the start of a line
    while (from < text.size()) {
        const std::size_t hit = find_any(text, from, prepared, longest);
        if (hit == std::string_view::npos) break;
        // The line around the hit: back to the "\n" before it, on to the next.
        const void* before = hit > from ? ::memrchr(base + from, '\n', hit - from) : nullptr;
        const std::size_t start = before ? static_cast<std::size_t>(static_cast<const char*>(before) - base) + 1 : from;
        const void* after = std::memchr(base + hit, '\n', text.size() - hit);
        const std::size_t end = after ? static_cast<std::size_t>(static_cast<const char*>(after) - base) : text.size();
        std::string_view line = text.substr(start, end - start);
        if (after && line.ends_with('\r')) line.remove_suffix(1);
        found.push_back(line);
        from = after ? end + 1 : text.size();
    }
    return found;
}

}  // namespace kx::show
