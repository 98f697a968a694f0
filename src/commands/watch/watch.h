// `kestrix watch`: run a command again and again and show its latest output,
// with what changed since the previous run in green.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kx::watch {

// Runs `command` (program and arguments, no shell) every `interval` seconds
// (0: back to back) and writes a fresh screen to standard output after each
// run; `no_diff` turns the highlighting off. Returns an error for an empty
// command, a Ctrl-C handler that cannot be installed, or a program that
// cannot be started ("running {program} {arguments}" over the start error);
// returns success at once when standard output is closed, and when its
// reader has gone. Ctrl-C ends the process with status 0: no run is started
// and no screen written after it, the running command is ended and waited
// for, and a terminal gets a last reset (SGR 0, cursor shown). Call from the
// main thread; it installs the process's SIGINT action for as long as it
// runs.
Status run(const std::vector<std::string>& command, std::uint64_t interval, bool no_diff);

}  // namespace kx::watch
