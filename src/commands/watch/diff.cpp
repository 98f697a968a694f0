/*
 * Turns two texts into diff entries. Lines are split and interned by LineNumbers into one shared
 * numbering, so equal lines get equal ids in both texts; characters are numbered by byte value or
 * through a per-call map. Aligner then flags one longest common subsequence, and build walks those
 * flags into removed, added and unchanged entries. kept_in_new is a cheaper path for rendering: it
 * trims the common ends and either aligns only the changed middle or marks it all added. parts_a_,
 * parts_b_, ids_a_ and ids_b_ are shared scratch that each public call refills before build or
 * align reads them.
 */
#include "commands/watch/diff.h"

#include <algorithm>
#include <cstring>

#include "term/utf8.h"

namespace kx::watch {

namespace {

// Ids below this are ASCII bytes themselves; other characters are numbered
// from here on.
constexpr std::uint32_t FIRST_WIDE_ID = 128;

// Sixteen bytes at a time in two independent lanes (so the multiplies
// overlap), multiply-and-shift mixing: quick, and spread well enough for a
// table that is never more than half full.
std::uint64_t hash_line(std::string_view line) {
    // Seeding h1 with the length keeps apart texts that differ only by trailing zero bytes, since
    // the tail below is zero-padded: "ab" and "ab\0" load the same t1.
    std::uint64_t h1 = 0x9E3779B97F4A7C15ull ^ line.size(), h2 = 0xC2B2AE3D27D4EB4Full;
    std::size_t i = 0;
    for (; i + 16 <= line.size(); i += 16) {
        std::uint64_t w1, w2;
        std::memcpy(&w1, line.data() + i, 8);
        std::memcpy(&w2, line.data() + i + 8, 8);
        h1 = (h1 ^ w1) * 0xBF58476D1CE4E5B9ull;
        h2 = (h2 ^ w2) * 0x94D049BB133111EBull;
        h1 ^= h1 >> 31;
        h2 ^= h2 >> 29;
    }
    // The last 0 to 15 bytes are split into t1 (up to eight) and t2 (the rest) and zero-filled, so
    // no load reads past the end; e.g. 21 bytes leave 5 after one round, all in t1.
    std::uint64_t t1 = 0, t2 = 0;
    const std::size_t rest = line.size() - i;
    if (rest > 0) std::memcpy(&t1, line.data() + i, std::min<std::size_t>(rest, 8));
    if (rest > 8) std::memcpy(&t2, line.data() + i + 8, rest - 8);
    // The final shift folds high bits into the low ones, which pick the slot, while the high half
    // becomes the tag.
    std::uint64_t h = (h1 ^ t1) * 0xBF58476D1CE4E5B9ull + ((h2 ^ t2) * 0x94D049BB133111EBull);
    return h ^ (h >> 31);
}

}  // namespace

void LineNumbers::reset(std::size_t expected) {
    // The capacity is a power of two so that a slot index is hash & (size - 1), and at least twice
    // `expected` so the table stays at most half full; e.g. expected 100 gives 256 and expected 0
    // gives 16.
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    // Position 0 means free, so zero-filling frees every slot.
    slots_.assign(capacity, Slot{0, 0});
    lines_.clear();
}

std::uint32_t LineNumbers::number(std::string_view line) { return number(line, hash_line(line)); }

// The slots are visited in no particular order and the table is larger than
// the caches, so each slot is fetched a few lines ahead of its use.
void LineNumbers::number_all(const std::vector<std::string_view>& lines, std::vector<std::uint32_t>& ids) {
    constexpr std::size_t AHEAD = 8;
    // All hashes are computed first so the loop below knows the slot of the line AHEAD places on
    // and can prefetch it.
    hashes_.resize(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) hashes_[k] = hash_line(lines[k]);
    ids.resize(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // The index uses the current table size; if number() grows the table, the fetch is merely
        // wasted, because a prefetch never changes results.
        if (k + AHEAD < lines.size()) __builtin_prefetch(&slots_[hashes_[k + AHEAD] & (slots_.size() - 1)]);
        ids[k] = number(lines[k], hashes_[k]);
    }
}

std::uint32_t LineNumbers::number(std::string_view line, std::uint64_t hash) {
    // Growing before the probe always leaves a free slot, so the probe loop ends. For example, 16
    // slots hold at most 8 lines, and any call made while 8 are present grows first, even for a
    // line already numbered.
    if (2 * (lines_.size() + 1) > slots_.size()) grow();
    // The low bits choose the start slot and the high 32 bits are the tag, so lines that meet in
    // one slot rarely share a tag and the string compare is mostly skipped.
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    // Linear probing that wraps around through the mask.
    for (std::size_t k = hash & mask;; k = (k + 1) & mask) {
        Slot& slot = slots_[k];
        if (slot.position == 0) {
            lines_.push_back(line);
            // The slot stores index + 1 so that 0 can mean free. A new line's number is its index
            // in lines_, so numbers run 0, 1, 2, … in first-seen order.
            slot = Slot{tag, static_cast<std::uint32_t>(lines_.size())};
            return slot.position - 1;
        }
        if (slot.tag == tag && lines_[slot.position - 1] == line) return slot.position - 1;
    }
}

void LineNumbers::grow() {
    // lines_ is moved out because reset() clears it. Numbering the lines again in their old order
    // gives each one its old number, since they are distinct and each is appended in turn.
    const auto lines = std::move(lines_);
    // Asking for at least the current slot count doubles the table: 16 slots holding 8 lines
    // become reset(16), which yields 32 slots.
    reset(std::max<std::size_t>(lines.size() + 1, slots_.size()));
    for (auto line : lines) number(line);
}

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
        std::size_t length = 1;
        // Only a byte of 0x80 or above can start a multi-byte sequence. A sequence that fails to
        // decode keeps length 1, so the loop still advances and that byte becomes its own
        // character.
        if (static_cast<unsigned char>(line[i]) >= 0x80) {
            const term::Utf8Char c = term::decode_utf8(line.substr(i));
            if (c.status == term::Utf8Char::Status::Ok) length = c.bytes;
        }
        out.push_back(line.substr(i, length));
        i += length;
    }
}

const std::vector<DiffEntry>& Differ::lines(std::string_view old_text, std::string_view new_text) {
    parts_a_ = split_lines(old_text);
    parts_b_ = split_lines(new_text);
    // Every line of both texts is an upper bound on the distinct lines, so numbering never grows
    // the table. Because one table serves both texts, an id means the same line on either side,
    // and count() is the alphabet the aligner needs.
    line_ids_.reset(parts_a_.size() + parts_b_.size());
    line_ids_.number_all(parts_a_, ids_a_);
    line_ids_.number_all(parts_b_, ids_b_);
    build(line_ids_.count());
    return entries_;
}

std::uint32_t Differ::number_chars(std::string_view old_line, std::string_view new_line) {
    split_chars(old_line, parts_a_);
    split_chars(new_line, parts_b_);
    // Clearing char_ids_ each call restarts wide ids at FIRST_WIDE_ID, which keeps the alphabet as
    // small as these two lines need.
    char_ids_.clear();
    auto number = [&](const std::vector<std::string_view>& parts, std::vector<std::uint32_t>& ids) {
        ids.clear();
        for (auto ch : parts) {
            if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < FIRST_WIDE_ID) {
                ids.push_back(static_cast<unsigned char>(ch[0]));
                continue;
            }
            std::uint32_t key = 0;
            // The bytes are packed big-endian. A lead byte is nonzero, so sequences of different
            // lengths fall in different key ranges and each sequence gets its own key; e.g. "é"
            // (C3 A9) becomes 0xC3A9.
            for (char byte : ch) key = (key << 8) | static_cast<unsigned char>(byte);
            const auto next = static_cast<std::uint32_t>(FIRST_WIDE_ID + char_ids_.size());
            // try_emplace stores `next` only for an unseen key. A repeated character, in either
            // line, gets the id of its first occurrence; the first wide character seen gets 128.
            ids.push_back(char_ids_.try_emplace(key, next).first->second);
        }
    };
    number(parts_a_, ids_a_);
    number(parts_b_, ids_b_);
    // The alphabet is the 128 ASCII ids plus one id per distinct wide character; e.g. two distinct
    // wide characters give 130.
    return static_cast<std::uint32_t>(FIRST_WIDE_ID + char_ids_.size());
}

const std::vector<DiffEntry>& Differ::chars(std::string_view old_line, std::string_view new_line) {
    build(number_chars(old_line, new_line));
    return entries_;
}

namespace {

// The number of equal bytes at the start of a and b, eight at a time.
std::size_t common_prefix(std::string_view a, std::string_view b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t k = 0;
    for (; k + 8 <= shorter; k += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + k, 8);
        std::memcpy(&y, b.data() + k, 8);
        // With little-endian loads, the lowest differing bit lies in the earliest differing byte.
        // Bytes that first differ at offset 3 put ctz in 24..31, so 3 more bytes are equal.
        if (x != y) return k + static_cast<std::size_t>(__builtin_ctzll(x ^ y)) / 8;
    }
    while (k < shorter && a[k] == b[k]) ++k;
    return k;
}

// The number of equal bytes at the end of a and b, at most `limit`.
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
    std::size_t k = 0;
    for (; k + 8 <= limit; k += 8) {
        std::uint64_t x, y;
        // Each load ends k bytes before the end. The last byte is the word's top byte on a
        // little-endian load, so clz / 8 counts this word's equal trailing bytes.
        std::memcpy(&x, a.data() + a.size() - k - 8, 8);
        std::memcpy(&y, b.data() + b.size() - k - 8, 8);
        if (x != y) return k + static_cast<std::size_t>(__builtin_clzll(x ^ y)) / 8;
    }
    while (k < limit && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
    return k;
}

}  // namespace

bool Differ::unrelated(std::string_view old_part, std::string_view new_part) {
    // An old part under two bytes has no pair to mark, and a short new part always goes to the
    // exact comparison.
    if (new_part.size() < REPLACED_MIN_BYTES || old_part.size() < 2) return false;
    // One mark per pair of 7-bit bytes: exact for ASCII; other bytes share
    // marks, which only makes the parts look more alike. A mark is the
    // number of the call that set it (plain byte stores, nothing to clear
    // between calls), so all are cleared once every 255 calls.
    if (pair_marks_.empty() || pair_call_ == 255) {
        // There are 2^14 marks, one for each 14-bit key made of two 7-bit bytes.
        pair_marks_.assign(std::size_t{1} << 14, 0);
        pair_call_ = 0;
    }
    const std::uint8_t call = ++pair_call_;
    std::uint8_t* marks = pair_marks_.data();
    auto byte = [](std::string_view text, std::size_t k) { return static_cast<unsigned>(text[k]) & 0x7f; };
    unsigned key = byte(old_part, 0);
    for (std::size_t k = 1; k < old_part.size(); ++k) {
        // The key is a rolling window over the last two bytes; e.g. "ab" gives (0x61 << 7 | 0x62)
        // & 0x3fff.
        key = (key << 7 | byte(old_part, k)) & 0x3fff;
        marks[key] = call;
    }
    std::size_t shared = 0;
    key = byte(new_part, 0);
    for (std::size_t k = 1; k < new_part.size(); ++k) {
        key = (key << 7 | byte(new_part, k)) & 0x3fff;
        // Each pair of the new part counts every time it occurs there, as long as the old part has
        // it too.
        shared += marks[key] == call;
    }
    // With 20 new bytes there are 19 pairs. Then 4 shared pairs (4 * 4 = 16 < 19) make the parts
    // unrelated, and 5 shared pairs (20) do not.
    return 4 * shared < new_part.size() - 1;
}

const std::vector<std::uint8_t>& Differ::kept_in_new(std::string_view old_line, std::string_view new_line,
                                                     bool ascii) {
    // Both ends stop at a character boundary of the new line: the bytes
    // before are equal in both, so it is one of the old line's too.
    auto starts_char = [&](std::size_t at) {
        return at == 0 || at == new_line.size() || (static_cast<unsigned char>(new_line[at]) & 0xC0) != 0x80;
    };
    // The prefix is walked back to a character start so that no multi-byte character is split
    // between the kept start and the compared middle.
    std::size_t prefix = common_prefix(old_line, new_line);
    while (!starts_char(prefix)) --prefix;
    // The limit keeps prefix and suffix from overlapping in the shorter line, so both middles
    // below have a valid length; e.g. "aa" against "aaa" gives prefix 2, so the suffix is at most
    // 0.
    std::size_t suffix = common_suffix(old_line, new_line, std::min(old_line.size(), new_line.size()) - prefix);
    while (!starts_char(new_line.size() - suffix)) --suffix;
    const std::string_view old_part = old_line.substr(prefix, old_line.size() - prefix - suffix);
    const std::string_view new_part = new_line.substr(prefix, new_line.size() - prefix - suffix);

    // Every byte starts out kept. Only the new middle is overwritten below, so the common ends
    // stay 1.
    kept_bytes_.assign(new_line.size(), 1);
    // An empty new middle means the change only removed bytes, so nothing in new_line counts as
    // added.
    if (new_part.empty()) return kept_bytes_;
    if (old_part.empty() || old_line.size() > LONG_LINE_BYTES || new_line.size() > LONG_LINE_BYTES ||
        unrelated(old_part, new_part)) {
        std::fill_n(kept_bytes_.begin() + static_cast<std::ptrdiff_t>(prefix), new_part.size(), 0);
        return kept_bytes_;
    }
    // For ASCII each byte is a character, so a byte-wise alignment is exact. The aligner returns
    // one flag per byte of new_part, and those flags are placed after the prefix.
    if (ascii || (term::is_ascii(old_part) && term::is_ascii(new_part))) {
        const auto& middle = aligner_.kept_bytes(old_part, new_part);
        std::copy(middle.begin(), middle.end(), kept_bytes_.begin() + static_cast<std::ptrdiff_t>(prefix));
        return kept_bytes_;
    }
    // The whole lines are numbered here, not only the middles. The per-character flags therefore
    // cover all of new_line and are spread over each character's bytes, rebuilding kept_bytes_
    // from empty.
    const std::uint32_t alphabet = number_chars(old_line, new_line);
    const auto& keep = aligner_.align(ids_a_, ids_b_, alphabet).keep_b;
    kept_bytes_.clear();
    for (std::size_t j = 0; j < parts_b_.size(); ++j) kept_bytes_.insert(kept_bytes_.end(), parts_b_[j].size(), keep[j]);
    return kept_bytes_;
}

void Differ::build(std::uint32_t alphabet) {
    const auto& a = parts_a_;
    const auto& b = parts_b_;
    const Alignment& kept = aligner_.align(ids_a_, ids_b_, alphabet);
    entries_.clear();
    // At most one entry is made per element of either side.
    entries_.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    // The k-th kept element of a pairs with the k-th kept element of b. Skipping the unkept
    // elements on each side therefore leaves a[i] and b[j] as the next matched pair: first the run
    // of removed entries, then the added ones, then that one unchanged entry.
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
    // The result is returned as a copy because entries_ dies with the local Differ; the views
    // inside it point into the caller's texts.
    return differ.lines(old_text, new_text);
}

std::vector<DiffEntry> diff_chars(std::string_view old_line, std::string_view new_line) {
    Differ differ;
    return differ.chars(old_line, new_line);
}

}  // namespace kx::watch
