/*
 * Finds one exact longest common subsequence of two id sequences and records it as keep flags at
 * the caller's positions. align takes the shared ends and, for longer inputs, drops ids found on
 * one side only, compacting the rest into xa_ and xb_; place_a_ and place_b_ map them back. solve
 * recurses, trimming ends again and choosing the narrow, full-matrix or halving path. The
 * bit-parallel paths fetch one match mask per id of a through build_masks, mask_for and
 * release_mask. Each build_masks must be followed by drop_masks over the same range, so that
 * table_, mask_ and local_ are back to zero or -1 for the next build.
 */
#include "commands/watch/lcs.h"

#include <algorithm>

#include "commands/watch/bit_rows.h"

namespace kx::watch {

using namespace bits;

namespace {

// Ids this frequent in a range get a stored mask; rarer ones have their few
// bits set and cleared around each use, so neither costs more than a row.
constexpr std::uint32_t STORED_MASK_MIN = 64;
// Below this many elements, setting aside one-sided ids costs more than it
// saves.
constexpr std::size_t FILTER_MIN = BITS;

}  // namespace

const Alignment& Aligner::align(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                std::uint32_t alphabet) {
    const std::size_t n = a.size(), m = b.size();
    // Flags start at zero; every path below only sets them to 1.
    result_.keep_a.assign(n, 0);
    result_.keep_b.assign(m, 0);
    small_alphabet_ = alphabet <= SMALL_ALPHABET;
    // The per-id tables only grow. New entries start at 0 and -1, which are the states every use
    // leaves them in.
    if (in_a_.size() < alphabet) {
        in_a_.resize(alphabet, 0);
        in_b_.resize(alphabet, 0);
        local_.resize(alphabet, -1);
    }

    std::size_t prefix = 0;
    while (prefix < n && prefix < m && a[prefix] == b[prefix]) {
        result_.keep_a[prefix] = result_.keep_b[prefix] = 1;
        ++prefix;
    }
    std::size_t suffix = 0;
    // Bounding the suffix by n - prefix and m - prefix keeps it from counting elements the prefix
    // already took; e.g. a = b = [1, 2] gives prefix 2 and suffix 0.
    while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix]) {
        result_.keep_a[n - 1 - suffix] = result_.keep_b[m - 1 - suffix] = 1;
        ++suffix;
    }

    const auto middle_a = a.subspan(prefix, n - prefix - suffix);
    const auto middle_b = b.subspan(prefix, m - prefix - suffix);
    // Plain stores of one into two tables rather than or-ing two bits into
    // one: repeated ids would otherwise wait on each other's stores.
    const bool filter = middle_a.size() + middle_b.size() > FILTER_MIN;
    if (filter) {
        for (auto id : middle_a) in_a_[id] = 1;
        for (auto id : middle_b) in_b_[id] = 1;
    }
    // This is a branch-free compaction. Each element is written at the next free place, but the
    // count advances only when its id occurs on the other side (or always, without filtering), so
    // a dropped element is overwritten by the next one. places records prefix + i, the element's
    // index in the caller's sequence.
    auto gather = [&](std::span<const std::uint32_t> middle, const std::vector<std::uint8_t>& other,
                      std::vector<std::uint32_t>& ids, std::vector<std::uint32_t>& places) {
        ids.resize(middle.size());
        places.resize(middle.size());
        std::size_t count = 0;
        for (std::size_t i = 0; i < middle.size(); ++i) {
            ids[count] = middle[i];
            places[count] = static_cast<std::uint32_t>(prefix + i);
            count += !filter || other[middle[i]];
        }
        ids.resize(count);
        places.resize(count);
    };
    gather(middle_a, in_b_, xa_, place_a_);
    gather(middle_b, in_a_, xb_, place_b_);
    // Clearing only the ids just set returns both tables to all zero without touching the whole
    // alphabet.
    if (filter) {
        for (auto id : middle_a) in_a_[id] = 0;
        for (auto id : middle_b) in_b_[id] = 0;
    }

    solve(0, xa_.size(), 0, xb_.size());
    return result_;
}

void Aligner::keep(std::size_t i, std::size_t j) {
    // i and j index the compacted xa_ and xb_; place_a_ and place_b_ map them to the caller's
    // sequences.
    result_.keep_a[place_a_[i]] = 1;
    result_.keep_b[place_b_[j]] = 1;
}

// Matches and steps up alternate unpredictably in the walks back, so the
// flags are written either way instead of behind a branch.
void Aligner::keep_if(bool match, std::size_t i, std::size_t j) {
    result_.keep_a[place_a_[i]] |= match;
    result_.keep_b[place_b_[j]] |= match;
}

// A half left by a split may share its ends again. Taking them first is exact for the same reason
// as in align, and it shrinks what the bit paths must handle.
void Aligner::solve(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    while (a0 < a1 && b0 < b1 && xa_[a0] == xb_[b0]) keep(a0++, b0++);
    while (a0 < a1 && b0 < b1 && xa_[a1 - 1] == xb_[b1 - 1]) keep(--a1, --b1);
    if (a0 == a1 || b0 == b1) return;
    // With one element on a side, the LCS has length at most 1, and the first equal element on the
    // other side supplies it.
    if (a1 - a0 == 1) {
        for (std::size_t j = b0; j < b1; ++j)
            if (xb_[j] == xa_[a0]) return keep(a0, j);
        return;
    }
    if (b1 - b0 == 1) {
        for (std::size_t i = a0; i < a1; ++i)
            if (xa_[i] == xb_[b0]) return keep(i, b0);
        return;
    }
    // This is the size of the full matrix solve_with_matrix would keep: n + 1 rows of words_for(m)
    // words.
    const std::size_t matrix_words = (a1 - a0 + 1) * words_for(b1 - b0);
    if (small_alphabet_ && b1 - b0 <= 2 * BITS && matrix_words <= matrix_budget_)
        return solve_narrow(a0, a1, b0, b1);
    if (matrix_words <= matrix_budget_) return solve_with_matrix(a0, a1, b0, b1);
    // Halving splits a at mid and gives b the column where the prefix and suffix LCS lengths sum
    // highest. The longest subsequences of the two halves then join into a longest one for the
    // whole, and each level needs only single rows.
    const std::size_t mid = a0 + (a1 - a0) / 2;
    const std::size_t split = b0 + best_split(a0, mid, a1, b0, b1);
    solve(a0, mid, b0, split);
    solve(mid, a1, split, b1);
}

void Aligner::solve_with_matrix(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    const std::size_t n = a1 - a0, m = b1 - b0;
    build_masks(b0, b1, false);
    const std::size_t w = words_;
    rows_.resize((n + 1) * w);
    // Row 0 is all ones. Zero bits mark where the LCS length grows, and against an empty prefix of
    // a it grows nowhere.
    std::fill_n(rows_.begin(), w, ~Word{0});
    for (std::size_t i = 1; i <= n; ++i) {
        Word* row = rows_.data() + i * w;
        const std::uint32_t id = xa_[a0 + i - 1];
        // An id absent from the b range matches nothing, so its row equals the one above. A rare
        // id's mask is released right after use because mask_ is shared by all rare ids.
        if (const Word* mask = mask_for(id)) {
            advance(row - w, row, mask, w);
            release_mask(id);
        } else {
            // row[k - w] is the same word in the row above.
            for (std::size_t k = 0; k < w; ++k) row[k] = row[k - w];
        }
    }

    // Walk back from the end. At (i, j): a pair of equal elements is always
    // part of some longest common subsequence of the prefixes that end
    // there; otherwise step left while that keeps the length (a one bit in
    // row i), else up. The left steps of a row are taken in one jump to the
    // nearest column that is a match or a zero bit.
    std::size_t i = n, j = m;
    while (i > 0 && j > 0) {
        const std::uint32_t id = xa_[a0 + i - 1];
        const Word* mask = mask_for(id);
        const Word* stops = mask ? mask : mask_.data();  // mask_ is all zero here
        const std::ptrdiff_t found = last_stop(rows_.data() + i * w, stops, j);
        // If no match and no zero bit lies left of j, the LCS of these prefixes is 0 and nothing
        // more is kept.
        if (found < 0) {
            if (mask) release_mask(id);
            break;
        }
        const auto column = static_cast<std::size_t>(found);
        const bool match = bit(stops, column);
        if (mask) release_mask(id);
        --i;
        // After a match the walk goes on at (i - 1, column). After a zero bit at column c it goes
        // up at c + 1, where the length equals that at j because the bits between them are ones.
        j = column + !match;
        keep_if(match, a0 + i, b0 + column);
    }
    // This returns table_ or local_ to their resting state for the next build_masks.
    drop_masks(b0, b1);
}

std::size_t Aligner::best_split(std::size_t a0, std::size_t mid, std::size_t a1, std::size_t b0, std::size_t b1) {
    const std::size_t m = b1 - b0;

    build_masks(b0, b1, false);
    run_rows(a0, mid);
    drop_masks(b0, b1);
    prefix_lcs_.assign(m + 1, 0);
    // prefix_lcs_[j] counts the zero bits among the first j columns, which is the LCS of a[a0,
    // mid) with the first j elements of the b range.
    for (std::size_t j = 1; j <= m; ++j) prefix_lcs_[j] = prefix_lcs_[j - 1] + !bit(row_.data(), j - 1);

    // Reversed masks count columns from b1 backwards. The backward run over a[mid, a1) therefore
    // yields suffix_lcs_[t], its LCS with the last t elements of the range.
    build_masks(b0, b1, true);
    run_rows(a1, mid);
    drop_masks(b0, b1);
    suffix_lcs_.assign(m + 1, 0);
    for (std::size_t t = 1; t <= m; ++t) suffix_lcs_[t] = suffix_lcs_[t - 1] + !bit(row_.data(), t - 1);

    std::size_t best = 0;
    std::uint32_t best_length = 0;
    // Ties keep the smallest j. For example, prefix [0,1,1,2,2] and suffix [0,1,1,1,1] give sums
    // 1, 2, 2, 3, 2 and a split of 3, an offset that the caller adds to b0.
    for (std::size_t j = 0; j <= m; ++j) {
        const std::uint32_t length = prefix_lcs_[j] + suffix_lcs_[m - j];
        if (length > best_length) {
            best_length = length;
            best = j;
        }
    }
    return best;
}

void Aligner::run_rows(std::size_t from, std::size_t to) {
    // The row starts all ones, the row for an empty a range, and is advanced in place, so only the
    // last row survives.
    row_.assign(words_, ~Word{0});
    auto one = [&](std::uint32_t id) {
        if (const Word* mask = mask_for(id)) {
            advance(row_.data(), row_.data(), mask, words_);
            release_mask(id);
        }
    };
    if (from <= to) {
        for (std::size_t i = from; i < to; ++i) one(xa_[i]);
    } else {
        for (std::size_t i = from; i > to; --i) one(xa_[i - 1]);
    }
}

void Aligner::build_masks(std::size_t b0, std::size_t b1, bool reversed) {
    const std::size_t m = b1 - b0;
    words_ = words_for(m);
    reversed_ = reversed;
    if (small_alphabet_) {
        if (table_.size() < SMALL_ALPHABET * words_) table_.resize(SMALL_ALPHABET * words_, 0);
        for (std::size_t j = b0; j < b1; ++j) {
            // Reversed columns make column 0 the last element of the range; e.g. b0 = 10 and b1 =
            // 14 map element 13 to column 0.
            const std::size_t column = reversed ? b1 - 1 - j : j - b0;
            table_[xb_[j] * words_ + column / BITS] |= Word{1} << (column % BITS);
        }
        return;
    }
    // Each distinct id of the range gets a dense local index in first-seen order, so the tables
    // below are sized by the range rather than the alphabet.
    std::int32_t distinct = 0;
    for (std::size_t j = b0; j < b1; ++j)
        if (local_[xb_[j]] < 0) local_[xb_[j]] = distinct++;

    // This is a counting sort: start_[k] and start_[k + 1] will bound local id k's columns in
    // positions_. For example, ids x, y, x give start_ = [0, 2, 3].
    start_.assign(static_cast<std::size_t>(distinct) + 1, 0);
    for (std::size_t j = b0; j < b1; ++j) ++start_[static_cast<std::size_t>(local_[xb_[j]]) + 1];
    for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
    // cursor_ holds each id's next free place while its columns are scattered into positions_.
    cursor_.assign(start_.begin(), start_.end() - 1);
    positions_.resize(m);
    for (std::size_t j = b0; j < b1; ++j) {
        const auto column = static_cast<std::uint32_t>(reversed ? b1 - 1 - j : j - b0);
        positions_[cursor_[static_cast<std::size_t>(local_[xb_[j]])]++] = column;
    }

    dense_slot_.assign(static_cast<std::size_t>(distinct), -1);
    std::int32_t stored = 0;
    // Ids with at least STORED_MASK_MIN columns get a full mask built once; rarer ids are set into
    // mask_ each time they are used.
    for (std::int32_t id = 0; id < distinct; ++id)
        if (start_[id + 1] - start_[id] >= STORED_MASK_MIN) dense_slot_[id] = stored++;
    dense_.assign(static_cast<std::size_t>(stored) * words_, 0);
    for (std::int32_t id = 0; id < distinct; ++id) {
        if (dense_slot_[id] < 0) continue;
        Word* mask = dense_.data() + static_cast<std::size_t>(dense_slot_[id]) * words_;
        for (std::uint32_t k = start_[id]; k < start_[id + 1]; ++k)
            mask[positions_[k] / BITS] |= Word{1} << (positions_[k] % BITS);
    }
    // mask_ starts all zero. mask_for sets one rare id's bits and release_mask clears them, so
    // only one rare mask may be in use at a time.
    mask_.assign(words_, 0);
}

const Word* Aligner::mask_for(std::uint32_t id) {
    // With a small alphabet, every id has a table row, all zero when the id is absent, so no
    // nullptr is returned on this path.
    if (small_alphabet_) return table_.data() + id * words_;
    const std::int32_t local = local_[id];
    if (local < 0) return nullptr;
    if (dense_slot_[local] >= 0) return dense_.data() + static_cast<std::size_t>(dense_slot_[local]) * words_;
    for (std::uint32_t k = start_[local]; k < start_[local + 1]; ++k)
        mask_[positions_[k] / BITS] |= Word{1} << (positions_[k] % BITS);
    return mask_.data();
}

void Aligner::release_mask(std::uint32_t id) {
    if (small_alphabet_) return;
    const std::int32_t local = local_[id];
    if (local < 0 || dense_slot_[local] >= 0) return;
    // Zeroing whole words clears only this id's bits, because under the one-at-a-time rule mask_
    // holds nothing else.
    for (std::uint32_t k = start_[local]; k < start_[local + 1]; ++k) mask_[positions_[k] / BITS] = 0;
}

void Aligner::drop_masks(std::size_t b0, std::size_t b1) {
    if (small_alphabet_) {
        // The columns are recomputed exactly as build_masks did (hence reversed_), and the words
        // holding them are zeroed.
        for (std::size_t j = b0; j < b1; ++j) {
            const std::size_t column = reversed_ ? b1 - 1 - j : j - b0;
            table_[xb_[j] * words_ + column / BITS] = 0;
        }
        return;
    }
    // Only the local indexes need resetting; start_, positions_, dense_ and mask_ are rebuilt by
    // the next build_masks.
    for (std::size_t j = b0; j < b1; ++j) local_[xb_[j]] = -1;
}

}  // namespace kx::watch
