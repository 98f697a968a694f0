// Fuzz target for the package tooling's pure parts. The first byte picks:
//  0: the listing readers on arbitrary tool output (no crash; names as
//     promised: plain text without controls or escape sequences);
//  1: the fuzzy matcher (score and alignment agree; places valid and in order);
//  2: the show filter (the one-pass searches keep exactly the lines a
//     line-by-line test keeps).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <utf8proc.h>

#include "commands/show/line_filter.h"
#include "utils/fuzzy.h"
#include "utils/lines.h"
#include "utils/listing_parse.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool valid_utf8(std::string_view text) {
    auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (utf8proc_ssize_t i = 0, n = static_cast<utf8proc_ssize_t>(text.size()); i < n;) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t len = utf8proc_iterate(bytes + i, n - i, &cp);
        if (len <= 0) return false;
        i += len;
    }
    return true;
}

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Splits at NUL bytes.
std::vector<std::string> pieces(std::string_view data) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= data.size(); ++i) {
        if (i == data.size() || data[i] == '\0') {
            out.emplace_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Whether the text could reach the terminal as anything but characters.
bool plain_text(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return text.find("\xc2\x9b") == std::string_view::npos;  // CSI written as UTF-8
}

void listings(std::string_view text) {
    if (!valid_utf8(text)) return;  // the tools' output is checked before it is read
    for (const auto& name : kx::listing::uv_names(text))
        check(!name.empty() && kx::lines::first_word(name) == name && plain_text(name));
    for (const auto& name : kx::listing::cargo_names(text)) check(!name.empty() && name != "kestrix" && plain_text(name));
    for (const auto& entry : kx::listing::cargo_entries(text)) check(plain_text(entry.version));
    for (const auto& name : kx::listing::poetry_names(text)) check(plain_text(name));
    for (auto version : {kx::listing::uv_version(text), kx::listing::poetry_version(text)})
        check(!version || plain_text(*version));
    auto first = kx::lines::split(text);
    (void)kx::listing::cargo_version(text, first.empty() ? std::string_view("a") : first.front());
    (void)kx::listing::cargo_lock_names(text);
}

void matcher(std::string_view data) {
    auto parts = pieces(data);
    if (parts.size() < 2 || !valid_utf8(parts[0]) || !valid_utf8(parts[1])) return;
    kx::fuzzy::Matcher m(parts[0]);
    auto score = m.score(parts[1]);
    auto aligned = m.align(parts[1]);
    check(score.has_value() == aligned.has_value());
    if (!aligned) return;
    check(aligned->score == *score);
    check(aligned->positions.size() == code_points(parts[0]));
    for (std::size_t k = 0; k < aligned->positions.size(); ++k) {
        check(aligned->positions[k] < code_points(parts[1]));
        if (k > 0) check(aligned->positions[k - 1] < aligned->positions[k]);
    }
}

void filter(std::string_view data) {
    auto parts = pieces(data);
    if (parts.empty()) return;
    const std::string text = parts.front();
    if (!valid_utf8(text)) return;  // show checks the listing first
    const std::vector<std::string> patterns(parts.begin() + 1, parts.end());
    const auto lines = kx::lines::split(text);
    const auto kept = kx::show::matching_lines(text, lines, patterns);
    check(kept.size() == lines.size());
    std::vector<std::string_view> expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bool any = false;
        for (const auto& p : patterns) any = any || kx::show::regex_match_case_insensitive(lines[i], p);
        check(static_cast<bool>(kept[i]) == any);
        if (any) expected.push_back(lines[i]);
    }
    check(kx::show::lines_matching(text, patterns) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: listings(rest); break;
        case 1: matcher(rest); break;
        default: filter(rest); break;
    }
    return 0;
}
