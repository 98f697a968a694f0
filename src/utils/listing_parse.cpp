#include "utils/listing_parse.h"

#include <algorithm>
#include <array>

#include "term/sanitize.h"
#include "utils/lines.h"

namespace kx::listing {

namespace {

// What a tree line may start with: a branch, the last branch, or the
// continuation of an outer level, in Cargo's Unicode and ASCII styles.
constexpr std::array<std::string_view, 6> TREE_PREFIXES = {"├── ", "└── ", "│   ", "|-- ", "`-- ", "|   "};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Removes every leading tree prefix, in any mix of the two styles.
std::string_view strip_tree_prefixes(std::string_view line) {
    for (bool more = true; more;) {
        more = false;
        for (std::string_view prefix : TREE_PREFIXES) {
            if (line.starts_with(prefix)) {
                line.remove_prefix(prefix.size());
                more = true;
            }
        }
    }
    return line;
}

// The lines of the output as plain text: tabs become spaces (so words stay
// apart), then escape sequences and control characters are dropped.
std::vector<std::string> plain_lines(std::string_view output) {
    std::vector<std::string> plain;
    for (std::string_view raw : lines::split(output)) {
        std::string line(raw);
        std::replace(line.begin(), line.end(), '\t', ' ');
        plain.push_back(term::sanitize_line(line));
    }
    return plain;
}

// Whether the line is "word :" with the given word (any word when empty),
// white space of any kind allowed before the colon: the shape of poetry's
// detail fields, "name         : requests".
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
    return lines::trim_start(head).starts_with(':');
}

}  // namespace

std::vector<std::string> uv_names(std::string_view output) {
    std::vector<std::string> names;
    auto all = plain_lines(output);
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
    for (const std::string& raw : plain_lines(output)) {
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

std::vector<CargoEntry> cargo_entries(std::string_view output) {
    std::vector<CargoEntry> entries;
    for (const std::string& raw : plain_lines(output)) {
        std::string_view line = strip_tree_prefixes(lines::trim(raw));
        size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        std::string_view name = lines::trim(line.substr(0, space));
        if (name.empty() || name == SELF_PACKAGE) continue;
        std::string_view rest = lines::trim(line.substr(space));
        std::string version;
        if (rest.starts_with('v')) version = std::string(lines::first_word(rest.substr(1)));
        entries.push_back({std::string(name), std::move(version)});
    }
    return entries;
}

std::vector<std::string> cargo_names(std::string_view output) {
    std::vector<std::string> names;
    for (auto& entry : cargo_entries(output)) names.push_back(std::move(entry.name));
    return names;
}

std::vector<std::string> cargo_lock_names(std::string_view lock) {
    std::vector<std::string> names;
    bool in_package = false;
    for (std::string_view raw : lines::split(lock)) {
        std::string_view line = lines::trim(raw);
        if (line.starts_with('[')) {
            in_package = line == "[[package]]";
            continue;
        }
        if (!in_package || !line.starts_with("name")) continue;
        std::string_view value = lines::trim_start(line.substr(4));
        if (!value.starts_with('=')) continue;
        value = lines::trim(value.substr(1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            names.emplace_back(value.substr(1, value.size() - 2));
    }
    return names;
}

std::optional<std::string> uv_version(std::string_view output) {
    constexpr std::string_view KEY = "Version:";
    for (std::string_view line : plain_lines(output))
        if (line.starts_with(KEY)) return std::string(lines::trim(line.substr(KEY.size())));
    return std::nullopt;
}

std::optional<std::string> poetry_version(std::string_view output) {
    constexpr std::string_view KEY = "version";
    for (const std::string& raw : plain_lines(output)) {
        std::string_view line = lines::trim_start(raw);
        if (!line.starts_with(KEY)) continue;
        std::string_view rest = line.substr(KEY.size());
        while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
        if (!rest.empty()) return std::string(lines::trim(rest));
    }
    return std::nullopt;
}

std::optional<std::string> cargo_version(std::string_view output, std::string_view name) {
    for (const std::string& raw : plain_lines(output)) {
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
