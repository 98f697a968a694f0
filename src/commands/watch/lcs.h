// An exact longest common subsequence of two sequences of small integer ids
// (interned lines, or the characters of a line).
//
// A shared prefix or suffix is always part of some longest common
// subsequence, and elements that occur in only one of the sequences can
// never be; both are set aside before the search (the latter once the rest
// is longer than one machine word), so the usual watch output (few lines
// changed, or every line new) costs little more than a scan. What remains
// is solved bit-parallel, 64 columns per machine word: directly when the
// whole bit matrix fits a fixed budget, otherwise by halving the first
// sequence and finding the best split of the second from one forward and
// one backward pass (so memory stays linear). Time is O(n * m / 64) for the
// part that remains. Short lines over a small alphabet take a narrow path
// where a row is one 64- or 128-bit number.
//
// Pure; an Aligner keeps scratch memory between calls and is not shared
// between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kx::watch {

// One longest common subsequence: keep_a[i] is 1 when a[i] belongs to it,
// keep_b[j] likewise; the k-th kept element of a equals the k-th kept
// element of b.
struct Alignment {
    std::vector<std::uint8_t> keep_a;
    std::vector<std::uint8_t> keep_b;
};

class Aligner {
public:
    // Every id in a and b must be below `alphabet`. The result stays valid
    // until the next call.
    const Alignment& align(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                           std::uint32_t alphabet);

    // The same for two byte strings (each byte its own element), reporting
    // only which bytes of b are kept. Cheaper for short lines: no copies into
    // id sequences, nothing recorded for a. Valid until the next call.
    const std::vector<std::uint8_t>& kept_bytes(std::string_view a, std::string_view b);

    // Words of bit matrix the direct method may keep; larger problems are
    // halved first. Tests lower it to reach the halving path with small input.
    void set_matrix_budget(std::size_t words) { matrix_budget_ = words; }

private:
    void solve(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1);
    void solve_with_matrix(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1);
    // solve_with_matrix for a small alphabet and at most 128 columns.
    void solve_narrow(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1);
    std::size_t best_split(std::size_t a0, std::size_t mid, std::size_t a1, std::size_t b0, std::size_t b1);
    void keep(std::size_t i, std::size_t j);
    void keep_if(bool match, std::size_t i, std::size_t j);

    // Match masks of xb_[b0, b1): bit j of the mask of an id is set when the
    // range's j-th element (counted from the end when reversed) is that id.
    void build_masks(std::size_t b0, std::size_t b1, bool reversed);
    // The mask of an id; nullptr (or, with a small alphabet, all zeros) when
    // the id does not occur in the range.
    const std::uint64_t* mask_for(std::uint32_t id);
    void release_mask(std::uint32_t id);
    void drop_masks(std::size_t b0, std::size_t b1);
    // Runs the rows xa_[from, to) (backwards when from > to) over row_.
    void run_rows(std::size_t from, std::size_t to);

    std::size_t matrix_budget_ = std::size_t{1} << 20;
    Alignment result_;

    // The elements left after setting aside prefix, suffix and one-sided
    // ids, with their places in the caller's sequences.
    std::vector<std::uint32_t> xa_, xb_;
    std::vector<std::uint32_t> place_a_, place_b_;
    std::vector<std::uint8_t> in_a_, in_b_;  // per id; all zero between calls

    // Bit-parallel scratch.
    std::vector<std::int32_t> local_;  // per id: its index among the ids of the current b range, or -1
    std::size_t words_ = 0;  // words per row for the current b range
    bool small_alphabet_ = false;  // masks come from table_, one row of words per id
    bool reversed_ = false;        // how the current masks count columns
    std::vector<std::uint64_t> table_;  // all zero between uses
    std::vector<unsigned __int128> narrow_table_, narrow_rows_;  // the same for solve_narrow
    std::vector<std::uint64_t> narrow_table_64_, narrow_rows_64_;
    std::vector<std::uint8_t> bytes_a_, bytes_b_;  // kept_bytes' sequences
    std::vector<std::uint32_t> wide_a_, wide_b_;   // the same as ids, for long lines
    std::vector<std::uint32_t> start_, cursor_, positions_;
    std::vector<std::int32_t> dense_slot_;
    std::vector<std::uint64_t> dense_, mask_, rows_, row_;
    std::vector<std::uint32_t> prefix_lcs_, suffix_lcs_;
};

}  // namespace kx::watch
