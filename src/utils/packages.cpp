#include "utils/packages.h"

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

Result<std::vector<std::string>> list_using(tools::CommandRunner& runner, ProjectType type) {
    const auto tool = tools::list_names(type);
    auto output = tools::run(runner, tool);
    if (!output) return fail(std::move(output.error()));
    if (!output->status.success()) return fail(tools::failed(tool));
    if (auto text = utf8::decode(output->out); !text) return fail(std::move(text.error()));
    return parse_names(type, output->out);
}

Result<std::vector<std::string>> list(ProjectType type) { return list_using(tools::system_runner(), type); }

Result<std::optional<std::string>> get_installed_version_using(tools::CommandRunner& runner, ProjectType type,
                                                               const std::string& name) {
    const auto tool = tools::installed_version(type, name);
    auto output = tools::run(runner, tool);
    if (!output) return fail(std::move(output.error()));
    if (!output->status.success()) return std::optional<std::string>{};
    if (auto text = utf8::decode(output->out); !text) return fail(std::move(text.error()));
    return parse_version(type, output->out, name);
}

Result<std::optional<std::string>> get_installed_version(ProjectType type, const std::string& name) {
    return get_installed_version_using(tools::system_runner(), type, name);
}

}  // namespace kx::packages
