// The output streams the console code draws on, behind one small interface,
// so status lines, spinners and progress displays can be written to a string
// in tests and to the real standard streams in production.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kx::console {

struct TermSize {
    int cols = 0;
    int rows = 0;
};

// One output stream. Implementations are safe to call from any thread; one
// write() is never interleaved with another write() on the same stream.
class Stream {
public:
    virtual ~Stream() = default;
    // Writes every byte (one write call to the OS where it takes them all), or
    // returns the error of the first failed step; the bytes may be half out.
    virtual Status write(std::string_view bytes) = 0;
    // Pushes out whatever is buffered for the stream; returns the error, if any.
    virtual Status flush() = 0;
    // Whether the stream is a terminal, asked afresh at every call.
    virtual bool is_terminal() const = 0;
    // The terminal's size now; nothing when it is not a terminal or the size
    // is unknown (zero columns).
    virtual std::optional<TermSize> size() const = 0;
};

// A standard stream by descriptor (1 or 2). It writes straight to the
// descriptor after flushing the C library's buffer of the same stream, so its
// bytes stay in order with text written through stdio by other code.
class FdStream final : public Stream {
public:
    FdStream(int fd, std::FILE* file) : fd_(fd), file_(file) {}
    Status write(std::string_view bytes) override;
    Status flush() override;
    bool is_terminal() const override;
    std::optional<TermSize> size() const override;

private:
    int fd_;
    std::FILE* file_;
};

// The process's standard output and standard error; they live for the whole
// process.
Stream& standard_output();
Stream& standard_error();

// A stream that keeps what is written, for tests. Its terminal flag and size
// are whatever the test sets; it can be told to fail chosen writes.
class MemoryStream final : public Stream {
public:
    explicit MemoryStream(bool terminal = false, std::optional<TermSize> size = std::nullopt)
        : terminal_(terminal), size_(size) {}

    Status write(std::string_view bytes) override;
    Status flush() override;
    bool is_terminal() const override;
    std::optional<TermSize> size() const override;

    void set_size(std::optional<TermSize> size);
    // The write with this index (0 for the first) fails and keeps nothing.
    void fail_write(int index);
    // Every flush fails.
    void fail_flushes();

    std::string contents() const;
    // Returns what was written so far and forgets it.
    std::string take();
    int writes() const;   // write calls made, failed ones included
    int flushes() const;  // flush calls made, failed ones included

private:
    mutable std::mutex mu_;
    bool terminal_;
    std::optional<TermSize> size_;
    std::string data_;
    int writes_ = 0;
    int flushes_ = 0;
    int failing_write_ = -1;
    bool failing_flushes_ = false;
};

// Reads an environment variable: its value, or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The two output streams and the environment the console code consults.
// Production code uses process(); tests build one over MemoryStreams and a
// map of variables.
struct Console {
    Stream& out;
    Stream& err;
    EnvLookup env;

    // The real standard output, standard error and environment.
    static Console process();
};

}  // namespace kx::console
