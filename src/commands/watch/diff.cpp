#include "commands/watch/diff.h"

namespace kx::watch {

namespace {

// Bytes of the UTF-8 sequence a lead byte announces, or 1 for a byte that
// cannot start one.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0xC2) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 1;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Ids below this are ASCII bytes themselves; other characters are numbered
// from here on.
constexpr std::uint32_t FIRST_WIDE_ID = 128;

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

void split_chars(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t length = sequence_length(static_cast<unsigned char>(line[i]));
        if (i + length > line.size()) length = 1;
        for (std::size_t k = 1; k < length; ++k) {
            if (!is_continuation(static_cast<unsigned char>(line[i + k]))) {
                length = 1;
                break;
            }
        }
        out.push_back(line.substr(i, length));
        i += length;
    }
}

const std::vector<DiffEntry>& Differ::lines(std::string_view old_text, std::string_view new_text) {
    parts_a_ = split_lines(old_text);
    parts_b_ = split_lines(new_text);
    line_ids_.clear();
    line_ids_.reserve(parts_a_.size() + parts_b_.size());
    auto intern = [&](const std::vector<std::string_view>& parts, std::vector<std::uint32_t>& ids) {
        ids.clear();
        for (auto line : parts)
            ids.push_back(line_ids_.try_emplace(line, static_cast<std::uint32_t>(line_ids_.size())).first->second);
    };
    intern(parts_a_, ids_a_);
    intern(parts_b_, ids_b_);
    build(static_cast<std::uint32_t>(line_ids_.size()));
    return entries_;
}

const std::vector<DiffEntry>& Differ::chars(std::string_view old_line, std::string_view new_line) {
    split_chars(old_line, parts_a_);
    split_chars(new_line, parts_b_);
    char_ids_.clear();
    auto intern = [&](const std::vector<std::string_view>& parts, std::vector<std::uint32_t>& ids) {
        ids.clear();
        for (auto ch : parts) {
            if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < FIRST_WIDE_ID) {
                ids.push_back(static_cast<unsigned char>(ch[0]));
                continue;
            }
            std::uint32_t key = 0;
            for (char byte : ch) key = (key << 8) | static_cast<unsigned char>(byte);
            const auto next = static_cast<std::uint32_t>(FIRST_WIDE_ID + char_ids_.size());
            ids.push_back(char_ids_.try_emplace(key, next).first->second);
        }
    };
    intern(parts_a_, ids_a_);
    intern(parts_b_, ids_b_);
    build(static_cast<std::uint32_t>(FIRST_WIDE_ID + char_ids_.size()));
    return entries_;
}

void Differ::build(std::uint32_t alphabet) {
    const auto& a = parts_a_;
    const auto& b = parts_b_;
    const Alignment& kept = aligner_.align(ids_a_, ids_b_, alphabet);
    entries_.clear();
    entries_.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        while (i < a.size() && !kept.keep_a[i]) entries_.push_back({DiffKind::Removed, a[i++]});
        while (j < b.size() && !kept.keep_b[j]) entries_.push_back({DiffKind::Added, b[j++]});
        if (i < a.size() && j < b.size()) {
            entries_.push_back({DiffKind::Unchanged, a[i]});
            ++i;
            ++j;
        }
    }
}

std::vector<DiffEntry> diff_lines(std::string_view old_text, std::string_view new_text) {
    Differ differ;
    return differ.lines(old_text, new_text);
}

std::vector<DiffEntry> diff_chars(std::string_view old_line, std::string_view new_line) {
    Differ differ;
    return differ.chars(old_line, new_line);
}

}  // namespace kx::watch
