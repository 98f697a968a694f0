// `kestrix docker build`: build an image from a Dockerfile with the docker
// client, run in the foreground so its own progress reaches the terminal.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/process.h"

namespace kx::docker::build {

// Resolves the Dockerfile (default: "Dockerfile" in the current directory)
// to a canonical path, writes "Building: <path>" to standard error and runs
// `docker build` with the terminal's streams, waiting for it.
// Errors: "Dockerfile path not found: <path as given>" over the OS error
// (nothing printed, docker not started); "Failed to run docker build" over
// the start error; "docker build exited with <status>" for a failed build.
Status run(const std::optional<std::string>& dockerfile, const std::optional<std::string>& tag, bool no_cache,
           const std::optional<std::string>& context);

// The pieces `run` is made of, free of I/O.

// The Dockerfile path before resolution: the given one unchanged, else
// <cwd>/Dockerfile, else (no current directory) the relative "Dockerfile".
std::string chosen_dockerfile(const std::optional<std::string>& given, const std::optional<std::string>& cwd);

// The build context: the given one exactly as typed, else the directory that
// holds the resolved Dockerfile, else ".".
std::string chosen_context(const std::optional<std::string>& given, const std::string& resolved_dockerfile);

// docker build -f <dockerfile> [-t <tag>] [--no-cache] <context>
proc::Command build_command(const std::string& resolved_dockerfile, const std::optional<std::string>& tag,
                            bool no_cache, const std::string& context);

}  // namespace kx::docker::build
