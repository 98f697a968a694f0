// The C library's stream under the name the module's copy of RE2 reads it
// by (packaging/re2_for_shared.py explains the renaming). RE2 writes to it
// only to log, never while static objects are being set up.
#include <cstdio>

extern "C" {
extern std::FILE* kx_re2_stderr;
std::FILE* kx_re2_stderr = stderr;
}
