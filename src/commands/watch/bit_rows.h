// Bit-parallel rows for the longest common subsequence: the building blocks
// shared by the general aligner (lcs.cpp) and its narrow variants
// (narrow.cpp). Internal to the watch command.
//
// Row i of the bit matrix describes the first i elements of a against every
// prefix of b: a zero at bit j means the common subsequence with the first
// j+1 columns is one longer than with the first j.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx::watch::bits {

using Word = std::uint64_t;
inline constexpr std::size_t BITS = 64;
// Alphabets up to this size (the characters of most lines) keep one mask per
// id in a plain table.
inline constexpr std::uint32_t SMALL_ALPHABET = 256;

// One problem for align_narrow, as plain pointers: the flag stores are
// bytes, which may alias anything, so members behind `this` would be
// reloaded from memory after each of them. keep_a (and place_a) may be null
// when only keep_b is wanted.
template <class Id>
struct Narrow {
    const Id* a;
    std::size_t n;
    const Id* b;
    std::size_t m;
    std::uint8_t* keep_a;
    std::uint8_t* keep_b;
    const std::uint32_t* place_a;  // where a[i] sits in the caller's sequence
    const std::uint32_t* place_b;
};

inline std::size_t words_for(std::size_t m) { return (m + BITS - 1) / BITS; }

inline bool bit(const Word* row, std::size_t j) { return (row[j / BITS] >> (j % BITS)) & 1; }

// One row of the bit-parallel recurrence. A zero at bit j of the row means
// the common subsequence of the rows so far with the first j+1 columns is
// one longer than with the first j. Padding bits above the last column start
// as ones and stay ones: their mask bits are zero.
// `from` and `to` may be the same row.
inline void advance(const Word* from, Word* to, const Word* mask, std::size_t words) {
    Word carry = 0;
    for (std::size_t k = 0; k < words; ++k) {
        const Word v = from[k];
        const Word u = v & mask[k];
        Word sum = v + u;
        Word out = sum < v;
        sum += carry;
        out |= sum < carry;
        carry = out;
        to[k] = sum | (v & ~mask[k]);
    }
}

// The highest column below `limit` (at least 1) where `mask` has a one or
// `row` a zero; -1 if there is none.
inline std::ptrdiff_t last_stop(const Word* row, const Word* mask, std::size_t limit) {
    std::size_t k = (limit - 1) / BITS;
    const std::size_t count = limit - k * BITS;
    Word below = count == BITS ? ~Word{0} : (Word{1} << count) - 1;
    for (;;) {
        const Word stops = (mask[k] | ~row[k]) & below;
        if (stops) return static_cast<std::ptrdiff_t>(k * BITS + BITS - 1 - static_cast<std::size_t>(__builtin_clzll(stops)));
        if (k == 0) return -1;
        --k;
        below = ~Word{0};
    }
}

inline std::size_t highest_bit(Word x) { return BITS - 1 - static_cast<std::size_t>(__builtin_clzll(x)); }

inline std::size_t highest_bit(unsigned __int128 x) {
    const auto high = static_cast<Word>(x >> BITS);
    return high ? BITS + highest_bit(high) : highest_bit(static_cast<Word>(x));
}

// solve_with_matrix for a small alphabet and at most 128 columns, where a
// row is one machine number (64 or 128 bits) and carries come for free.
// The table holds a mask per id and is all zero before and after.
template <class Row, class Id>
void align_narrow(const Narrow<Id>& p, Row* table, Row* rows) {
    constexpr std::size_t WIDTH = 8 * sizeof(Row);
    for (std::size_t j = 0; j < p.m; ++j) table[p.b[j]] |= Row{1} << j;
    // Per row, what the walk back needs: the columns where it stops (a
    // match or a zero bit) and which of those are matches.
    Row v = ~Row{0};
    for (std::size_t i = 1; i <= p.n; ++i) {
        const Row mask = table[p.a[i - 1]];
        v = (v + (v & mask)) | (v & ~mask);
        rows[2 * i] = mask | ~v;
        rows[2 * i + 1] = mask;
    }
    for (std::size_t j = 0; j < p.m; ++j) table[p.b[j]] = 0;

    // The same walk as in solve_with_matrix, on local copies of the
    // pointers (the byte stores could otherwise change them, as far as the
    // compiler knows).
    std::uint8_t* const keep_a = p.keep_a;
    std::uint8_t* const keep_b = p.keep_b;
    const std::uint32_t* const place_a = p.place_a;
    const std::uint32_t* const place_b = p.place_b;
    // `below` holds the columns still open (those left of the walk's
    // position): after a match the walk goes on left of the matched column;
    // after a step up from a zero bit, that column itself stays open.
    Row below = p.m == WIDTH ? ~Row{0} : (Row{1} << p.m) - 1;
    std::size_t i = p.n;
    while (i > 0) {
        const Row stops = rows[2 * i] & below;
        if (!stops) break;
        const std::size_t column = highest_bit(stops);
        const bool match = (rows[2 * i + 1] >> column) & 1;
        --i;
        // Ones up to and including this column, one fewer after a match
        // (built as 2^column - 1, doubled plus one, so the top column never
        // shifts out of range).
        below = (((Row{1} << column) - 1) << 1 | 1) >> match;
        if (keep_a) keep_a[place_a[i]] |= match;
        keep_b[place_b[column]] |= match;
    }
}

}  // namespace kx::watch::bits
