/*
 * Checks and orders version strings without a full grammar. parse skips a leading "v", reads
 * dot-separated numbers, then separators, one letter word and one number, and ignores anything
 * after that. compare_versions compares the numeric release element by element, then the word's
 * rank, then its number. Unreadable trailing text never fails, so every pair of strings gets an
 * order.
 */
#include "commands/self_cmd/version.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::self_cmd {

namespace {

constexpr std::size_t MAX_VERSION_LENGTH = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Digits as a number that saturates instead of overflowing.
std::uint64_t read_number(std::string_view& text) {
    std::uint64_t n = 0;
    while (!text.empty() && is_digit(text.front())) {
        const auto digit = static_cast<std::uint64_t>(text.front() - '0');
        // Saturates instead of wrapping: a 25-digit component becomes UINT64_MAX, so two oversized
        // components compare equal.
        n = n > (UINT64_MAX - digit) / 10 ? UINT64_MAX : n * 10 + digit;
        text.remove_prefix(1);
    }
    return n;
}

struct Parsed {
    std::vector<std::uint64_t> release;
    int phase = 0;  // the rank of what follows the release; RELEASE for none
    std::uint64_t phase_number = 0;
};

// Ranks 0 to 4 are pre-release words, 5 is a bare release and 6 is a post-release, so "post" sorts
// after the release and every other word before it.
constexpr int RELEASE = 5;

int phase_rank(const std::string& word) {
    if (word == "dev") return 0;
    if (word == "a" || word == "alpha") return 1;
    if (word == "b" || word == "beta") return 2;
    if (word == "rc" || word == "c" || word == "pre" || word == "preview") return 3;
    if (word == "post" || word == "r" || word == "rev") return RELEASE + 1;
    // Unknown words, and an empty word when the text after the release starts with a non-letter
    // such as "!", rank 4.
    return 4;  // some other pre-release word
}

Parsed parse(std::string_view text) {
    Parsed p;
    text = without_v(text);
    while (!text.empty() && is_digit(text.front())) {
        p.release.push_back(read_number(text));
        // A dot continues the release only when a digit follows it: "1.2.rc1" stops after 2 and
        // leaves ".rc1" for the word.
        if (text.size() >= 2 && text.front() == '.' && is_digit(text[1])) text.remove_prefix(1);
        else break;
    }
    // What follows: separators, a word, a number. "+…" is local build data.
    while (!text.empty() && (text.front() == '.' || text.front() == '-' || text.front() == '_')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') {
        p.phase = RELEASE;
        return p;
    }
    std::string word;
    while (!text.empty() && is_letter(text.front())) {
        // The word is lowercased, so "RC" and "rc" rank alike.
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
        text.remove_prefix(1);
    }
    p.phase = phase_rank(word);
    while (!text.empty() && (text.front() == '.' || text.front() == '-' || text.front() == '_')) text.remove_prefix(1);
    // Only one number is read: "1.0a1.2" compares as 1.0a1.
    p.phase_number = read_number(text);
    return p;
}

template <class T>
int sign(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

bool is_plain_version(std::string_view text) {
    if (text.empty() || text.size() > MAX_VERSION_LENGTH) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return is_digit(c) || is_letter(c) || c == '.' || c == '+' || c == '-' || c == '_' || c == '!';
    });
}

std::string_view without_v(std::string_view version) {
    if (!version.empty() && (version.front() == 'v' || version.front() == 'V')) version.remove_prefix(1);
    return version;
}

int compare_versions(std::string_view a, std::string_view b) {
    const Parsed x = parse(a);
    const Parsed y = parse(b);
    const std::size_t n = std::max(x.release.size(), y.release.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t l = i < x.release.size() ? x.release[i] : 0;
        const std::uint64_t r = i < y.release.size() ? y.release[i] : 0;
        if (l != r) return sign(l, r);
    }
    // Example: "1.0rc1" against "1.0" has equal releases, then rank 3 against 5, giving -1.
    if (x.phase != y.phase) return sign(x.phase, y.phase);
    // For two bare releases both numbers are 0, so they compare equal; likewise "1.0.post" equals
    // "1.0.post0".
    return sign(x.phase_number, y.phase_number);
}

}  // namespace kx::self_cmd
