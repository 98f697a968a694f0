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

class Differ {
public:
    // Lines of old_text against new_text (see split_lines). An unchanged
    // entry's text is the same in both.
    const std::vector<DiffEntry>& lines(std::string_view old_text, std::string_view new_text);
    // Characters of old_line against new_line (see split_chars).
    const std::vector<DiffEntry>& chars(std::string_view old_line, std::string_view new_line);

private:
    // Entries for parts_a_ against parts_b_, whose ids (below `alphabet`)
    // are in ids_a_ and ids_b_.
    void build(std::uint32_t alphabet);

    Aligner aligner_;
    std::vector<DiffEntry> entries_;
    std::vector<std::string_view> parts_a_, parts_b_;
    std::vector<std::uint32_t> ids_a_, ids_b_;
    std::unordered_map<std::string_view, std::uint32_t> line_ids_;
    std::unordered_map<std::uint32_t, std::uint32_t> char_ids_;
};

// Copies of Differ's results, for callers that diff once.
std::vector<DiffEntry> diff_lines(std::string_view old_text, std::string_view new_text);
std::vector<DiffEntry> diff_chars(std::string_view old_line, std::string_view new_line);

}  // namespace kx::watch
