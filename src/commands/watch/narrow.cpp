// The narrow variants of the aligner: a small alphabet and at most 128
// columns, where one row is a single 64- or 128-bit number.
#include "commands/watch/bit_rows.h"
#include "commands/watch/lcs.h"

namespace kx::watch {

using namespace bits;

const std::vector<std::uint8_t>& Aligner::kept_bytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    auto& keep_b = result_.keep_b;
    keep_b.assign(m, 0);
    // The common ends are marked kept at once. keep_b is result_.keep_b, so the wide fallback
    // below rewrites that same vector.
    std::size_t prefix = 0;
    while (prefix < n && prefix < m && a[prefix] == b[prefix]) keep_b[prefix++] = 1;
    std::size_t suffix = 0;
    // The suffix is bounded by n - prefix and m - prefix, as in align, so the two ends never
    // overlap.
    while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix]) {
        keep_b[m - 1 - suffix] = 1;
        ++suffix;
    }
    const std::string_view middle_a = a.substr(prefix, n - prefix - suffix);
    const std::string_view middle_b = b.substr(prefix, m - prefix - suffix);
    // When one middle is empty, nothing more can be matched.
    if (middle_a.empty() || middle_b.empty()) return keep_b;

    // The byte presence tables are align's in_a_ and in_b_. They are grown to SMALL_ALPHABET
    // entries here and left all zero again below.
    if (in_a_.size() < SMALL_ALPHABET) {
        in_a_.resize(SMALL_ALPHABET, 0);
        in_b_.resize(SMALL_ALPHABET, 0);
    }
    bytes_a_.resize(middle_a.size());
    bytes_b_.resize(middle_b.size());
    place_b_.resize(middle_b.size());
    // Plain pointers: every store here is a byte, which may alias anything,
    // so the vectors' data pointers would be reloaded after each one.
    std::uint8_t* in_a = in_a_.data();
    std::uint8_t* in_b = in_b_.data();
    std::uint8_t* out_a = bytes_a_.data();
    std::uint8_t* out_b = bytes_b_.data();
    std::uint32_t* place_b = place_b_.data();
    for (unsigned char c : middle_a) in_a[c] = 1;
    for (unsigned char c : middle_b) in_b[c] = 1;
    std::size_t count_a = 0, count_b = 0;
    // This is the same branch-free compaction as align's gather: a byte missing from the other
    // middle is overwritten by the next one. Only b's places are recorded, because a's flags are
    // not reported.
    for (unsigned char c : middle_a) {
        out_a[count_a] = c;
        count_a += in_b[c];
    }
    for (std::size_t j = 0; j < middle_b.size(); ++j) {
        const auto c = static_cast<unsigned char>(middle_b[j]);
        out_b[count_b] = c;
        place_b[count_b] = static_cast<std::uint32_t>(prefix + j);
        count_b += in_a[c];
    }
    for (unsigned char c : middle_a) in_a[c] = 0;
    for (unsigned char c : middle_b) in_b[c] = 0;
    // If the two middles share no byte, nothing beyond the common ends is kept.
    if (count_a == 0 || count_b == 0) return keep_b;

    // keep_a and place_a are null because only b's flags are reported.
    const Narrow<std::uint8_t> problem{bytes_a_.data(), count_a, bytes_b_.data(), count_b,
                                       nullptr,         keep_b.data(), nullptr,  place_b_.data()};
    // Up to BITS columns fit in one 64-bit row, and up to 2 * BITS in one 128-bit row.
    if (count_b <= BITS) {
        if (narrow_table_64_.size() < SMALL_ALPHABET) narrow_table_64_.resize(SMALL_ALPHABET, 0);
        narrow_rows_64_.resize(2 * (count_a + 1));
        align_narrow(problem, narrow_table_64_.data(), narrow_rows_64_.data());
        return keep_b;
    }
    if (count_b <= 2 * BITS) {
        if (narrow_table_.size() < SMALL_ALPHABET) narrow_table_.resize(SMALL_ALPHABET, 0);
        narrow_rows_.resize(2 * (count_a + 1));
        align_narrow(problem, narrow_table_.data(), narrow_rows_.data());
        return keep_b;
    }
    auto widen = [](std::string_view text, std::vector<std::uint32_t>& ids) {
        ids.clear();
        for (unsigned char c : text) ids.push_back(c);
    };
    // Longer middles go through align with each byte as an id. It is given the whole lines and
    // takes their common ends again itself.
    widen(a, wide_a_);
    widen(b, wide_b_);
    return align(wide_a_, wide_b_, SMALL_ALPHABET).keep_b;
}

void Aligner::solve_narrow(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    // The problem views the sub-ranges: element k is xa_[a0 + k], and its flag goes to the
    // caller's position through place_a_[a0 + k].
    const Narrow<std::uint32_t> problem{xa_.data() + a0,          a1 - a0,
                         xb_.data() + b0,          b1 - b0,
                         result_.keep_a.data(),    result_.keep_b.data(),
                         place_a_.data() + a0,     place_b_.data() + b0};
    if (b1 - b0 <= BITS) {
        if (narrow_table_64_.size() < SMALL_ALPHABET) narrow_table_64_.resize(SMALL_ALPHABET, 0);
        narrow_rows_64_.resize(2 * (a1 - a0 + 1));
        align_narrow(problem, narrow_table_64_.data(), narrow_rows_64_.data());
    } else {
        if (narrow_table_.size() < SMALL_ALPHABET) narrow_table_.resize(SMALL_ALPHABET, 0);
        narrow_rows_.resize(2 * (a1 - a0 + 1));
        align_narrow(problem, narrow_table_.data(), narrow_rows_.data());
    }
}

}  // namespace kx::watch
