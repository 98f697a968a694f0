// Reading what a log client prints: its lines, whatever bytes or line
// lengths a pod produces, and the tail of its error output.
//
// A pod's log is outside text: it may hold bytes that are not UTF-8 and lines
// that never end. Neither may cost more than a replacement character or a cut:
// the stream always goes on, and memory stays bounded.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/process.h"

namespace kx::kube::track {

// A line without a line feed is handed on in pieces of at most this many
// bytes, each as a line of its own.
inline constexpr std::size_t MAX_LINE_BYTES = 1024 * 1024;

// Where to cut `text` so that its first part is at most `at` bytes long and
// no character is cut in two: `at`, or up to three bytes less. The whole
// text when it is no longer than `at`. Pure.
std::size_t char_boundary(std::string_view text, std::size_t at);

// Splits a byte stream into lines: each without its line feed and without a
// carriage return right before it. Every line comes out as valid UTF-8: each
// invalid sequence becomes U+FFFD. A line longer than `max_line` bytes is cut
// into pieces of at most that size, never inside a character. Pure; one
// instance per stream, not shared between threads.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t max_line = MAX_LINE_BYTES) : max_line_(max_line == 0 ? 1 : max_line) {}

    void feed(std::string_view bytes);
    // The next complete line (or piece of an overlong one), if there is one
    // without more input. The view stays valid until the next call of any
    // member.
    std::optional<std::string_view> next_line();
    // At the end of the input: the unterminated rest as a last line, if any.
    std::optional<std::string_view> finish();
    // Whether next_line() has a line to give without more input.
    bool has_line() const;

private:
    std::string_view repaired(std::string_view bytes);

    std::size_t max_line_;
    std::string pending_;
    std::string scratch_;              // a repaired line
    std::size_t start_ = 0;            // first byte not yet handed out
    mutable std::size_t scanned_ = 0;  // no line feed in [start_, scanned_)
};

// One run of a log client: standard input inherited, standard output read
// line by line through an 8192-byte buffer, standard error drained as it
// comes with only its last ERROR_TAIL bytes kept, for what the client says
// when it ends.
//
// Owned by one reader thread. While its client runs, the stream is on a
// process-wide list that kill_all() reaches from any thread. Destroying a
// stream that has not been finished kills the client and waits for it, so a
// reader that stops early leaves no process behind.
class LogStream {
public:
    static constexpr std::size_t READ_BUFFER = 8192;
    static constexpr std::size_t ERROR_TAIL = 4096;

    // Starts the command. The error is the start error, without context.
    static Result<LogStream> start(const proc::Command& command);

    LogStream(LogStream&&) noexcept = default;
    LogStream& operator=(LogStream&&) noexcept = default;
    ~LogStream();

    // Blocks until the next line, as the splitter gives it. Nothing at the
    // end of the output; an error when reading fails (the stream is over
    // then as well).
    Result<std::optional<std::string>> next_line();
    // The same as a view into the stream's buffer, valid until the next call
    // on the stream: a reader that copies the line elsewhere anyway saves an
    // allocation per line.
    Result<std::optional<std::string_view>> next_line_view();
    // Whether next_line() returns without waiting on the pipe: a whole line is
    // already buffered. Lets a reader hand several lines on in one piece.
    bool line_ready() const { return splitter_.has_line(); }

    // The last bytes of the client's error output read so far. Complete
    // once next_line() has reported the end of the output.
    const std::string& error_tail() const { return error_tail_; }
    // Whether the client said that the pod (or its namespace) does not exist.
    bool pod_not_found() const;

    // Kills the client (an already-ended one is no error).
    void kill();
    // Closes the pipes, waits for the client (a failure is ignored) and takes
    // the stream off the process-wide list.
    void finish();

    // Kills the client of every stream not yet finished, in this process.
    // Their readers see the end of the output. Any thread.
    static void kill_all();

private:
    explicit LogStream(std::unique_ptr<proc::Child> child) : child_(std::move(child)) {}
    // Waits until standard output can be read, taking in whatever standard
    // error has meanwhile, so a chatty client never stalls on a full pipe.
    void wait_for_output();
    // One read of standard error into the tail.
    void read_error_output();
    // What standard error still has once standard output has ended, for at
    // most a second.
    void read_error_rest();
    void keep_error_tail(std::string_view bytes);

    std::unique_ptr<proc::Child> child_;  // at a fixed address, for kill_all()
    LineSplitter splitter_;
    std::string error_tail_;
    bool error_open_ = true;
    bool at_end_ = false;
    bool finished_ = false;
};

// Whether a client's error output says that the pod it asked for, or the
// pod's namespace, does not exist ("Error from server (NotFound): pods
// \"web-1\" not found").
bool reports_not_found(std::string_view error_output);

}  // namespace kx::kube::track
