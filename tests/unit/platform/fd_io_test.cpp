/*
 * Tests reading and writing raw file descriptors with pipes, and how errors are reported.
 * pipe_read and streams give the operating system's message on failure. tty adds its own context
 * to failures. A closed reader counts as a quiet end for streams only.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pipe_read.h"
#include "platform/streams.h"
#include "platform/tty.h"

namespace {

// Owns both ends of a pipe and closes them when it goes out of scope. Each close sets the end to
// -1, so closing twice does nothing.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        // O_CLOEXEC keeps these ends from leaking into any child the process starts.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

// Far more than a pipe holds, so the writer sees short writes and waits.
TEST(FdIo, EveryByteGoesThroughAPipeAndTheEndReadsAsZero) {
    std::string data(1 << 20, '\0');
    // The byte values change with position, so a lost, repeated or reordered chunk makes the final
    // comparison fail.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    Pipe pipe;
    std::string got;
    // The reader drains the pipe while the writer runs. Without it, write_raw would block for good
    // once the pipe is full.
    std::thread reader([&] {
        char buf[4096];
        for (;;) {
            auto n = kx::pipe_read::read_some(pipe.read_end, buf, sizeof buf);
            ASSERT_TRUE(n.has_value());
            // A count of zero is the end of input, which comes only once close_write has run.
            if (*n == 0) return;
            got.append(buf, *n);
        }
    });
    // write_raw gives 0 on success and an errno value on failure.
    EXPECT_EQ(kx::streams::write_raw(pipe.write_end, data), 0);
    // Closing the write end before join is what lets the reader see the end. Joining first would
    // never return.
    pipe.close_write();
    reader.join();
    EXPECT_EQ(got, data);
}

TEST(FdIo, FailuresCarryTheOperatingSystemsError) {
    Pipe pipe;
    const int bad = pipe.write_end;
    pipe.close_write();  // now a closed descriptor number
    char buf[8];

    // streams and pipe_read report the bare operating system message. tty::write_all puts its own
    // context in front. For tty::read_some, message() is the context alone.
    EXPECT_EQ(kx::streams::write_raw(bad, "x"), EBADF);
    const auto written = kx::streams::write_all(bad, "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), "Bad file descriptor (os error 9)");
    const auto to_terminal = kx::tty::write_all(bad, "x");
    ASSERT_FALSE(to_terminal.has_value());
    EXPECT_EQ(to_terminal.error().chain(),
              (std::vector<std::string>{"failed to write to the terminal", "Bad file descriptor (os error 9)"}));

    // read_raw returns a plain count and errno pair instead of a Result.
    const kx::pipe_read::RawRead raw = kx::pipe_read::read_raw(bad, buf, sizeof buf);
    EXPECT_EQ(raw.count, 0u);
    EXPECT_EQ(raw.error, EBADF);
    const auto read = kx::pipe_read::read_some(bad, buf, sizeof buf);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), "Bad file descriptor (os error 9)");
    const auto from_terminal = kx::tty::read_some(bad, buf, sizeof buf);
    ASSERT_FALSE(from_terminal.has_value());
    EXPECT_EQ(from_terminal.error().message(), "failed to read terminal input");
}

TEST(FdIo, AReaderThatWentAwayIsAQuietEndForStreamsOnly) {
    // As in the interpreter, a write to a closed pipe fails with EPIPE
    // instead of killing the process.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    // The old action is saved so it can be put back at the end of the test.
    sigaction(SIGPIPE, &ignore, &old);
    Pipe pipe;
    pipe.close_read();

    // With the read end closed, write_raw gives EPIPE. streams::write_all then succeeds with
    // false, while tty::write_all fails with the Broken pipe cause.
    EXPECT_EQ(kx::streams::write_raw(pipe.write_end, "x"), EPIPE);
    const auto quiet = kx::streams::write_all(pipe.write_end, "x");
    ASSERT_TRUE(quiet.has_value());
    EXPECT_FALSE(*quiet);
    const auto to_terminal = kx::tty::write_all(pipe.write_end, "x");
    ASSERT_FALSE(to_terminal.has_value());
    EXPECT_EQ(to_terminal.error().chain(),
              (std::vector<std::string>{"failed to write to the terminal", "Broken pipe (os error 32)"}));
    sigaction(SIGPIPE, &old, nullptr);
}

}  // namespace
