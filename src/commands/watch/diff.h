// Line and character differences between two texts, as a list of entries:
// an element only in the old text (removed), in both (unchanged) or only in
// the new text (added). The unchanged elements are one longest common
// subsequence; between two of them every removed entry comes before every
// added one.
//
// Pure. A Differ keeps scratch memory between calls and is not shared
// between threads; the entries' views point into the texts passed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/watch/lcs.h"

namespace kx::watch {

// Past this many bytes in either line, kept_in_new compares by common prefix
// and suffix only (at this length the exact comparison takes a few ms).
inline constexpr std::size_t LONG_LINE_BYTES = 10000;
// The shortest changed stretch kept_in_new may call replaced.
inline constexpr std::size_t REPLACED_MIN_BYTES = 16;

enum class DiffKind : std::uint8_t { Removed, Unchanged, Added };

struct DiffEntry {
    DiffKind kind;
    std::string_view text;  // a whole line (without its '\n') or one character's bytes

    friend bool operator==(const DiffEntry&, const DiffEntry&) = default;
};

// The lines of a text: every '\n' ends one and starts the next, so "a\n" is
// "a" and "", and the empty text is one empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// The characters of a line: whole UTF-8 sequences; a byte that starts no
// valid sequence stands alone.
void split_chars(std::string_view line, std::vector<std::string_view>& out);

// Numbers the distinct lines of the texts being compared (0, 1, 2, …), with
// an open-addressing table: tens of thousands of lines per screen make a
// node-based map the slowest part of a turn.
class LineNumbers {
public:
    // Forgets every line; room for `expected` distinct lines without growing.
    void reset(std::size_t expected);
    std::uint32_t number(std::string_view line);
    // Numbers every line of `lines` into `ids` (resized to match).
    void number_all(const std::vector<std::string_view>& lines, std::vector<std::uint32_t>& ids);
    std::uint32_t count() const { return static_cast<std::uint32_t>(lines_.size()); }

private:
    void grow();
    std::uint32_t number(std::string_view line, std::uint64_t hash);

    struct Slot {
        std::uint32_t tag;       // high half of the line's hash
        std::uint32_t position;  // the line's number + 1; 0 when free
    };
    std::vector<Slot> slots_;
    std::vector<std::string_view> lines_;
    std::vector<std::uint64_t> hashes_;  // number_all's scratch
};

class Differ {
public:
    // Lines of old_text against new_text (see split_lines). An unchanged
    // entry's text is the same in both.
    const std::vector<DiffEntry>& lines(std::string_view old_text, std::string_view new_text);
    // Characters of old_line against new_line (see split_chars).
    const std::vector<DiffEntry>& chars(std::string_view old_line, std::string_view new_line);
    // The comparison seen from new_line only, for rendering: one flag per
    // byte of new_line, 1 where its character is kept, 0 where it is added.
    // Cheaper than chars(): plain ASCII lines are compared byte by byte
    // without building entries (`ascii` says both lines are known to be).
    // The common start and end of the lines are always kept; what lies
    // between is compared exactly, except that it is all added when
    //  - either line is longer than LONG_LINE_BYTES: the exact comparison
    //    costs the product of the lengths, seconds for a megabyte;
    //  - the new part has at least REPLACED_MIN_BYTES and shares fewer than
    //    a quarter of its pairs of adjacent characters with the old part: it
    //    was replaced rather than edited, and the few characters an exact
    //    comparison would find in common are scattered noise.
    const std::vector<std::uint8_t>& kept_in_new(std::string_view old_line, std::string_view new_line,
                                                 bool ascii = false);

private:
    // Entries for parts_a_ against parts_b_, whose ids (below `alphabet`)
    // are in ids_a_ and ids_b_.
    void build(std::uint32_t alphabet);
    // Splits both lines into characters (parts_*) and numbers them (ids_*);
    // returns the alphabet size.
    std::uint32_t number_chars(std::string_view old_line, std::string_view new_line);
    // Whether new_part shares too little with old_part (see kept_in_new).
    bool unrelated(std::string_view old_part, std::string_view new_part);

    Aligner aligner_;
    std::vector<DiffEntry> entries_;
    std::vector<std::string_view> parts_a_, parts_b_;
    std::vector<std::uint32_t> ids_a_, ids_b_;
    std::vector<std::uint8_t> kept_bytes_;
    std::vector<std::uint8_t> pair_marks_;  // unrelated()'s scratch
    std::uint8_t pair_call_ = 0;
    LineNumbers line_ids_;
    std::unordered_map<std::uint32_t, std::uint32_t> char_ids_;
};

// Copies of Differ's results, for callers that diff once.
std::vector<DiffEntry> diff_lines(std::string_view old_text, std::string_view new_text);
std::vector<DiffEntry> diff_chars(std::string_view old_line, std::string_view new_line);

}  // namespace kx::watch
