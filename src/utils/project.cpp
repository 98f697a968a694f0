#include "utils/project.h"

namespace kx::project {

Result<std::optional<ProjectType>> detect() { return fail("project detection is not available yet"); }

}  // namespace kx::project
