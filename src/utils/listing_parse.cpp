#include "utils/listing_parse.h"

#include "utils/lines.h"

namespace kx::listing {

namespace {

constexpr std::string_view BRANCH = "├── ";
constexpr std::string_view LAST_BRANCH = "└── ";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Removes every leading "├── ", then every leading "└── ".
std::string_view strip_tree_prefixes(std::string_view line) {
    while (line.starts_with(BRANCH)) line.remove_prefix(BRANCH.size());
    while (line.starts_with(LAST_BRANCH)) line.remove_prefix(LAST_BRANCH.size());
    return line;
}

// Skips the spaces (and only spaces) at the front.
std::string_view skip_spaces(std::string_view text) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    return text;
}

// Whether the line is "word :" with the given word (any word when empty):
// the shape of poetry's detail fields, "name         : requests".
bool is_field(std::string_view line, std::string_view word) {
    std::string_view head = line;
    if (!word.empty()) {
        if (!head.starts_with(word)) return false;
        head.remove_prefix(word.size());
    } else {
        size_t end = 0;
        while (end < head.size() && head[end] != ':' && !lines::is_space(static_cast<unsigned char>(head[end])))
            ++end;
        if (end == 0) return false;
        head.remove_prefix(end);
    }
    return skip_spaces(head).starts_with(':');
}

}  // namespace

std::vector<std::string> uv_names(std::string_view output) {
    std::vector<std::string> names;
    auto all = lines::split(output);
    for (size_t i = 2; i < all.size(); ++i) {
        std::string_view word = lines::first_word(all[i]);
        if (!word.empty()) names.emplace_back(word);
    }
    return names;
}

// Poetry prints either detail blocks ("name : x" / "version : y", current
// releases with a leading space) or, for the whole listing, one table row
// per package ("requests (!) 2.31.0 Python HTTP for Humans."). Both are
// read: a "name" field gives its value, other fields are skipped, and any
// other line gives its first word.
std::vector<std::string> poetry_names(std::string_view output) {
    std::vector<std::string> names;
    for (std::string_view raw : lines::split(output)) {
        std::string_view line = lines::trim_start(raw);
        if (line.empty()) continue;
        if (is_field(line, "name")) {
            std::string_view value = line.substr(line.find(':') + 1);
            value = value.substr(0, value.find(':'));
            names.emplace_back(lines::trim(value));
        } else if (!is_field(line, "")) {
            names.emplace_back(lines::first_word(line));
        }
    }
    return names;
}

std::vector<std::string> cargo_names(std::string_view output) {
    std::vector<std::string> names;
    for (std::string_view raw : lines::split(output)) {
        std::string_view line = strip_tree_prefixes(lines::trim(raw));
        size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        std::string_view name = lines::trim(line.substr(0, space));
        if (name.empty() || name == SELF_PACKAGE) continue;
        names.emplace_back(name);
    }
    return names;
}

std::optional<std::string> uv_version(std::string_view output) {
    constexpr std::string_view KEY = "Version:";
    for (std::string_view line : lines::split(output))
        if (line.starts_with(KEY)) return std::string(lines::trim(line.substr(KEY.size())));
    return std::nullopt;
}

std::optional<std::string> poetry_version(std::string_view output) {
    constexpr std::string_view KEY = "version";
    for (std::string_view raw : lines::split(output)) {
        std::string_view line = lines::trim_start(raw);
        if (!line.starts_with(KEY)) continue;
        std::string_view rest = line.substr(KEY.size());
        while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
        if (!rest.empty()) return std::string(lines::trim(rest));
    }
    return std::nullopt;
}

std::optional<std::string> cargo_version(std::string_view output, std::string_view name) {
    for (std::string_view raw : lines::split(output)) {
        std::string_view line = strip_tree_prefixes(lines::trim(raw));
        if (!line.starts_with(name)) continue;
        std::string_view rest = lines::trim(line.substr(name.size()));
        if (rest.empty()) continue;
        if (rest.front() == 'v') return std::string(rest.substr(1));
        if (is_ascii_digit(rest.front())) return std::string(rest);
    }
    return std::nullopt;
}

}  // namespace kx::listing
