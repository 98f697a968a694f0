// Ctrl-C (SIGINT) handling that runs ordinary code, and ending the process
// at once.
//
// A signal handler may only do async-signal-safe things, so the installed
// handler does nothing but write one byte to a pipe. A thread of our own
// waits on that pipe and runs the callback, where locks, allocation and
// output are allowed.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/error.h"

namespace kx::sig {

class CtrlCHandler {
public:
    // Replaces the process's SIGINT action with ours and starts the thread
    // that runs `on_ctrl_c`, once for each Ctrl-C received, on that thread
    // (never on the thread the signal interrupted). The callback must not
    // throw; it may end the process.
    //
    // Only one handler may be installed at a time: a second install while
    // one is alive fails. Fails with the operating system's error if the
    // pipe or the signal action cannot be set up, and with "cannot start the
    // Ctrl-C thread: …" if the thread cannot be created; nothing stays
    // installed after a failure.
    static Result<std::unique_ptr<CtrlCHandler>> install(std::function<void()> on_ctrl_c);

    // Puts back exactly the SIGINT action that was in place before install
    // (for an interpreter, its own handler), then stops and joins the thread.
    // A Ctrl-C already received is still handed to the callback first. Must
    // not be called from inside the callback.
    ~CtrlCHandler();

    CtrlCHandler(const CtrlCHandler&) = delete;
    CtrlCHandler& operator=(const CtrlCHandler&) = delete;

private:
    CtrlCHandler() = default;
    void wait_loop();

    std::function<void()> on_ctrl_c_;
    int read_fd_ = -1;
    int write_fd_ = -1;
    std::thread thread_;
    struct Previous;
    std::unique_ptr<Previous> previous_;
};

// Ends the process with `status`: the running children are ended first and
// the terminal given back (shutdown::end_children_and_restore), then no
// destructors, no atexit handlers, no flushing of buffered output. Safe from
// any thread while others are still running, which a normal exit is not.
[[noreturn]] void exit_now(int status);

}  // namespace kx::sig
