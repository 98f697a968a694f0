// No child outlives kestrix: a process-wide table of the children that are
// running, and the handling of SIGTERM, SIGHUP and SIGINT that ends them.
//
// Every child started through platform/process is registered from the
// moment it exists until it has been waited for. When kestrix is told to
// stop (SIGTERM, SIGHUP, or a SIGINT sent to kestrix itself rather than
// typed at the terminal), the handler sends every registered child SIGTERM
// (to its whole process group when it has one of its own), gives them a
// short grace, sends SIGKILL to what is left, reaps them, gives the terminal
// back (tty::restore_from_signal) and ends the process: 130 for SIGINT,
// death by the signal itself for SIGTERM and SIGHUP (128 + n should that
// fail).
//
// A SIGINT typed at the terminal reached the children in our process group
// as well, so they decide for themselves; children in a group of their own
// are handed the SIGINT, and the signal then goes on to the handler that was
// in place before (the interpreter's, which turns it into
// KeyboardInterrupt). With no earlier handler it ends everything as above.
//
// Everything the handler does is async-signal-safe: the table is lock-free
// atomics, and the waiting is done with waitpid, kill and nanosleep.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <memory>

#include "platform/error.h"

namespace kx::shutdown {

// At most this many children are registered at a time.
inline constexpr int MAX_CHILDREN = 1024;
// How long the children get between SIGTERM and SIGKILL.
inline constexpr int GRACE_MS = 2000;

// Installs the handlers for SIGINT, SIGTERM and SIGHUP for the lifetime of
// the returned object; destroying it puts back exactly the actions that were
// there before (for an interpreter, its own SIGINT handler). A signal that
// was ignored when install ran stays ignored. Only one may be alive at a
// time; a second install fails. Call from the main thread.
class Handlers {
public:
    static Result<std::unique_ptr<Handlers>> install();
    ~Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

private:
    Handlers() = default;
};

// Held by a thread while it starts a child and registers it: the
// termination signals are blocked on that thread, and the handler (running
// on another thread) waits for the registration before it looks at the
// table. `allowed()` is false once kestrix has begun to end: no new child
// may be started then.
class SpawnScope {
public:
    SpawnScope();
    ~SpawnScope();
    SpawnScope(const SpawnScope&) = delete;
    SpawnScope& operator=(const SpawnScope&) = delete;
    bool allowed() const { return allowed_; }

private:
    bool allowed_ = false;
    sigset_t saved_mask_;
};

// Records a running child; `own_group` when it leads a process group of its
// own (so the whole group is signalled). Fails when the table is full.
Status register_child(pid_t pid, bool own_group);
// Forgets the child. Call after it has ended and before it is reaped, so
// its pid is never signalled once it may belong to someone else. Returns
// false once kestrix is ending: the child then belongs to the shutdown,
// which reaps it, and the caller must not reap it (park_until_exit).
bool unregister_child(pid_t pid);
// Whether kestrix has begun to end.
bool ending();
// Blocks the calling thread until the process ends.
[[noreturn]] void park_until_exit();
// How many children are registered now (for tests).
int registered_children();

// Ends every registered child as the handler does (SIGTERM, grace, SIGKILL,
// reaped) and gives the terminal back. Async-signal-safe; used on every way
// out that skips the normal unwinding (sig::exit_now). When another thread
// is already ending the process, it waits for that instead.
void end_children_and_restore();

}  // namespace kx::shutdown
