// The kestrix command tree: every command, argument and help text.
// Kept apart from app.h so the parser and its grammar build on their own
// (the fuzz target compiles just these with clang).
#pragma once

#include "cli/parser.h"

namespace kx::cli {

// The complete command tree, built afresh on each call. Ids of arguments are
// the field names of the records in commands.h.
CommandDef kestrix_app();

}  // namespace kx::cli
