// The Kubernetes client command lines, and a running log stream read line by
// line.
//
// No context, kubeconfig or credential option is ever added: the user's
// current client configuration decides the cluster.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/process.h"

namespace kx::kube::kubectl {

// kubectl get pods -A -o custom-columns=… --no-headers --request-timeout=10s
proc::Command list_pods_with_timeout();
// The same listing without the server time-out.
proc::Command list_pods();
// A pod's name and namespace come from outside: the namespace is joined to
// its option and the name follows "--", so neither is ever read as an option.
// kubectl describe pod --namespace=NAMESPACE -- NAME
proc::Command describe_pod(const std::string& namespace_, const std::string& name);
// kubectl logs -f --tail=1000 --namespace=NAMESPACE -- NAME
proc::Command follow_logs(const std::string& namespace_, const std::string& name);

// Splits a byte stream into lines: each without its line feed and without a
// carriage return right before it. A line that is not valid UTF-8 comes out as
// an error instead. Pure; one instance per stream, not shared between threads.
class LineSplitter {
public:
    void feed(std::string_view bytes);
    // The next complete line, if a line feed for it has arrived. The view
    // stays valid until the next call of any member.
    std::optional<Result<std::string_view>> next_line();
    // At the end of the input: the unterminated rest as a last line, if any.
    std::optional<Result<std::string_view>> finish();
    // Whether next_line() has a line to give without more input.
    bool has_line() const;

private:
    std::string pending_;
    std::size_t start_ = 0;          // first byte not yet handed out
    mutable std::size_t scanned_ = 0;  // no line feed in [start_, scanned_)
};

// One run of the log command: standard input inherited, standard output read
// through an 8192-byte buffer, standard error piped and never read.
//
// Owned by one reader thread. Destroying a stream that has not been finished
// kills the child and waits for it, so a reader that stops early leaves no
// process behind.
class LogStream {
public:
    static constexpr std::size_t READ_BUFFER = 8192;

    // Starts the command. The error is the start error, without context.
    static Result<LogStream> start(const proc::Command& command);

    LogStream(LogStream&&) noexcept = default;
    LogStream& operator=(LogStream&&) noexcept = default;
    ~LogStream();

    // Blocks until the next line. Nothing at the end of the output; an error
    // when reading fails or the line is not valid UTF-8 (the stream is over
    // then as well).
    Result<std::optional<std::string>> next_line();
    // The same as a view into the stream's buffer, valid until the next call
    // on the stream: a reader that copies the line elsewhere anyway saves an
    // allocation per line.
    Result<std::optional<std::string_view>> next_line_view();
    // Whether next_line() returns without waiting on the pipe: a whole line is
    // already buffered. Lets a reader hand several lines on in one piece.
    bool line_ready() const { return splitter_.has_line(); }

    // Kills the child (an already-ended child is no error).
    void kill();
    // Closes standard output, waits for the child (a failure is ignored) and
    // closes the remaining pipes.
    void finish();

private:
    explicit LogStream(proc::Child child) : child_(std::move(child)) {}
    proc::Child child_;
    LineSplitter splitter_;
    bool at_end_ = false;
    bool finished_ = false;
};

}  // namespace kx::kube::kubectl
