#include "commands/docker/build.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kx::docker::build {
namespace {

using std::nullopt;
using Strings = std::vector<std::string>;

TEST(DockerBuild, DockerfileAndContextChoice) {
    struct Case {
        std::optional<std::string> given_file;
        std::optional<std::string> cwd;
        std::string resolved;  // what canonicalisation made of the chosen file
        std::optional<std::string> given_context;
        std::string want_file;
        std::string want_context;
    };
    const Case cases[] = {
        // Default file in the current directory; the context is its directory.
        {nullopt, "/home/u/app", "/home/u/app/Dockerfile", nullopt, "/home/u/app/Dockerfile", "/home/u/app"},
        // A current directory at the root gets no doubled separator.
        {nullopt, "/", "/Dockerfile", nullopt, "/Dockerfile", "/"},
        // No current directory: the bare relative name is tried.
        {nullopt, nullopt, "/srv/Dockerfile", nullopt, "Dockerfile", "/srv"},
        // A given file is kept as typed; the context follows the resolved
        // target (a symbolic link's target), not the typed path.
        {"sub/Dockerfile.dev", "/w", "/w/real/Dockerfile.dev", nullopt, "sub/Dockerfile.dev", "/w/real"},
        // A given context is never rewritten, "." included.
        {"../x/Dockerfile", "/w", "/x/Dockerfile", ".", "../x/Dockerfile", "."},
        {nullopt, "/w", "/w/Dockerfile", "./ctx/../ctx", "/w/Dockerfile", "./ctx/../ctx"},
        // A resolved path without a parent falls back to ".".
        {"/", "/w", "/", nullopt, "/", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want_file + " | " + c.resolved);
        EXPECT_EQ(chosen_dockerfile(c.given_file, c.cwd), c.want_file);
        EXPECT_EQ(chosen_context(c.given_context, c.resolved), c.want_context);
    }
}

TEST(DockerBuild, ArgumentVectorOrder) {
    struct Case {
        std::optional<std::string> tag;
        bool no_cache;
        Strings want;
    };
    const Case cases[] = {
        {nullopt, false, {"build", "-f", "/a/Dockerfile", "/a"}},
        {"app:1", false, {"build", "-f", "/a/Dockerfile", "-t", "app:1", "/a"}},
        {nullopt, true, {"build", "-f", "/a/Dockerfile", "--no-cache", "/a"}},
        {"app:1", true, {"build", "-f", "/a/Dockerfile", "-t", "app:1", "--no-cache", "/a"}},
        // An empty tag is still passed: docker, not we, judges it.
        {"", false, {"build", "-f", "/a/Dockerfile", "-t", "", "/a"}},
    };
    for (const auto& c : cases) {
        const auto cmd = build_command("/a/Dockerfile", c.tag, c.no_cache, "/a");
        EXPECT_EQ(cmd.program, "docker");
        EXPECT_EQ(cmd.args, c.want);
        EXPECT_FALSE(cmd.cwd.has_value());
    }
}

}  // namespace
}  // namespace kx::docker::build
