/*
 * Lists a project's packages and reads installed versions by running the package manager through a
 * tools::CommandRunner. The output is checked to be valid UTF-8 and handed to the listing_parse
 * reader for the project type. The *_using functions take the runner as a parameter; list_entries,
 * list and get_installed_version pass tools::system_runner(). targets turns each chosen name into
 * a Target of three strings, adding a version for Cargo when the lock text or the listing shows
 * the name more than once. read_cargo_lock finds that lock text by walking up from the current
 * directory.
 */
#include "utils/packages.h"

#include <algorithm>
#include <map>

#include "platform/fs.h"
#include "platform/paths.h"
#include "utils/lines.h"
#include "utils/listing_parse.h"
#include "utils/utf8.h"

namespace kx::packages {

std::vector<std::string> parse_names(ProjectType type, std::string_view output) {
    switch (type) {
        case ProjectType::Uv: return listing::uv_names(output);
        case ProjectType::Poetry: return listing::poetry_names(output);
        case ProjectType::Cargo: return listing::cargo_names(output);
    }
    // This is reached only if type holds a value outside the three enumerators, since every case
    // returns.
    panic("unknown project type");
}

std::optional<std::string> parse_version(ProjectType type, std::string_view output, std::string_view name) {
    switch (type) {
        case ProjectType::Uv: return listing::uv_version(output);
        case ProjectType::Poetry: return listing::poetry_version(output);
        case ProjectType::Cargo: return listing::cargo_version(output, name);
    }
    panic("unknown project type");
}

Result<std::vector<Listed>> list_entries_using(tools::CommandRunner& runner, ProjectType type) {
    const auto tool = tools::list_names(type);
    auto output = tools::run(runner, tool);
    if (!output) return fail(std::move(output.error()));
    // A tool that ran but exited unsuccessfully is an error here, unlike in
    // get_installed_version_using, where it means no version.
    if (!output->status.success()) return fail(tools::failed(tool));
    // The decoded text is discarded; the check only rejects output that is not valid UTF-8, and
    // the original bytes are what get parsed.
    if (auto text = utf8::decode(output->out); !text) return fail(std::move(text.error()));
    std::vector<Listed> listed;
    // Only Cargo's listing carries versions; the other tools give entries with an empty version.
    if (type == ProjectType::Cargo) {
        for (auto& entry : listing::cargo_entries(output->out))
            listed.push_back({std::move(entry.name), std::move(entry.version)});
    } else {
        for (auto& name : parse_names(type, output->out)) listed.push_back({std::move(name), {}});
    }
    return listed;
}

Result<std::vector<Listed>> list_entries(ProjectType type) {
    return list_entries_using(tools::system_runner(), type);
}

Result<std::vector<std::string>> list_using(tools::CommandRunner& runner, ProjectType type) {
    auto listed = list_entries_using(runner, type);
    if (!listed) return fail(std::move(listed.error()));
    std::vector<std::string> names;
    names.reserve(listed->size());
    for (auto& entry : *listed) names.push_back(std::move(entry.name));
    return names;
}

Result<std::vector<std::string>> list(ProjectType type) { return list_using(tools::system_runner(), type); }

namespace {

// The part of a version that Cargo keeps an update within: the major
// number, or for 0.x the first two, or for 0.0.x all three.
std::string compatible_part(std::string_view version) {
    // Pre-release and build tails are cut before splitting, so "1.2.3-beta+x" reads as "1.2.3".
    std::string_view core = version.substr(0, version.find_first_of("-+"));
    std::vector<std::string_view> parts;
    for (size_t at = 0;;) {
        size_t dot = core.find('.', at);
        // When dot is npos, the huge length dot - at is clamped by substr, so the last part runs
        // to the end.
        parts.push_back(core.substr(at, dot - at));
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    size_t keep = 1;
    while (keep < parts.size() && parts[keep - 1] == "0") ++keep;
    std::string out;
    for (size_t i = 0; i < keep && i < parts.size(); ++i) {
        if (i) out += '.';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::vector<Target> targets(ProjectType type, const std::vector<std::string>& chosen,
                            const std::vector<Listed>& listed, std::string_view cargo_lock) {
    // locked counts the [[package]] entries for each name, and shown collects each name's distinct
    // non-empty versions in listing order. Both stay empty for non-Cargo projects, so every target
    // there is the bare name three times.
    std::map<std::string, size_t, std::less<>> locked;
    std::map<std::string, std::vector<std::string>, std::less<>> shown;
    if (type == ProjectType::Cargo) {
        for (auto& name : listing::cargo_lock_names(cargo_lock)) ++locked[name];
        for (const auto& entry : listed) {
            auto& versions = shown[entry.name];
            if (!entry.version.empty() && std::find(versions.begin(), versions.end(), entry.version) == versions.end())
                versions.push_back(entry.version);
        }
    }
    std::vector<Target> out;
    for (const auto& name : chosen) {
        auto versions = shown.find(name);
        // A name is ambiguous when the lock holds it more than once or the listing shows it at
        // more than one version.
        const bool ambiguous = (locked.contains(name) && locked.find(name)->second > 1) ||
                               (versions != shown.end() && versions->second.size() > 1);
        // With no listed version there is nothing to attach, so even an ambiguous name falls back
        // to the bare name.
        if (!ambiguous || versions == shown.end() || versions->second.empty()) {
            out.push_back({name, name, name});
            continue;
        }
        const std::string& version = versions->second.front();
        out.push_back({name, name + "@" + version, name + "@" + compatible_part(version)});
    }
    return out;
}

std::string read_cargo_lock() {
    // An unavailable current directory yields empty text, the same result as finding no lock.
    auto here = paths::current_dir();
    if (!here) return {};
    std::string dir = *here;
    for (;;) {
        // The nearest readable Cargo.lock wins. The slash test avoids "//Cargo.lock" when dir is
        // the root.
        if (auto text = fs::read_file(dir + (dir.ends_with('/') ? "" : "/") + "Cargo.lock")) return *text;
        size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos || dir == "/") return {};
        // For example, "/a/b" tries /a/b/Cargo.lock, then /a, then "/" (the slash at index 0), and
        // stops after "/". A path with no slash gets one try.
        dir = slash == 0 ? "/" : dir.substr(0, slash);
    }
}

Result<std::optional<std::string>> get_installed_version_using(tools::CommandRunner& runner, ProjectType type,
                                                               const std::string& name) {
    auto tool = tools::installed_version(type, name);
    if (!tool) return fail(std::move(tool.error()));
    auto output = tools::run(runner, *tool);
    if (!output) return fail(std::move(output.error()));
    // An unsuccessful exit is not an error here; it reads as no installed version.
    if (!output->status.success()) return std::optional<std::string>{};
    if (auto text = utf8::decode(output->out); !text) return fail(std::move(text.error()));
    // A Cargo spec such as "serde@1" is read back under its bare name, because cargo_version looks
    // for the name at the start of a line.
    const std::string_view read_as =
        type == ProjectType::Cargo ? std::string_view(name).substr(0, name.find('@')) : std::string_view(name);
    return parse_version(type, output->out, read_as);
}

Result<std::optional<std::string>> get_installed_version(ProjectType type, const std::string& name) {
    return get_installed_version_using(tools::system_runner(), type, name);
}

}  // namespace kx::packages
