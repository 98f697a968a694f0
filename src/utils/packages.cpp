#include "utils/packages.h"

namespace kx::packages {

Result<std::vector<std::string>> list(ProjectType) { return fail("package listing is not available yet"); }

Result<std::optional<std::string>> get_installed_version(ProjectType, const std::string&) {
    return fail("package versions are not available yet");
}

}  // namespace kx::packages
