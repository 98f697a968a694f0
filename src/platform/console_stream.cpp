/*
 * Wraps the real standard streams and an in-memory test stream behind one Stream interface.
 * FdStream first flushes the matching stdio FILE, then hands the bytes to the descriptor in one
 * raw write, so its output follows anything already printed through stdio. Before each write it
 * passes the bytes to tty::note_cursor. MemoryStream guards every field with one mutex and counts
 * each write and flush call. Console::process pairs the two process-wide streams with a lookup
 * into the real environment.
 */
#include "platform/console_stream.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/streams.h"
#include "platform/terminal.h"
#include "platform/tty.h"

namespace kx::console {

Status FdStream::write(std::string_view bytes) {
    // A failed stdio flush returns before any of the new bytes reach the descriptor.
    if (std::fflush(file_) != 0) return fail(Error::from_errno(errno));
    // A spinner or progress display that hides the cursor gets it back
    // should kestrix be ended by a signal while it is hidden.
    tty::note_cursor(fd_, bytes);
    // write_raw reports failure as a returned errno value, where 0 means success, rather than
    // through errno.
    if (const int err = streams::write_raw(fd_, bytes); err != 0) return fail(Error::from_errno(err));
    return {};
}

Status FdStream::flush() {
    if (std::fflush(file_) != 0) return fail(Error::from_errno(errno));
    return {};
}

bool FdStream::is_terminal() const { return term_query::is_terminal(fd_); }

std::optional<TermSize> FdStream::size() const {
    winsize ws{};
    // A descriptor that is not a terminal fails the ioctl. A terminal reporting zero columns is
    // treated as having an unknown size.
    if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
    return TermSize{ws.ws_col, ws.ws_row};
}

Stream& standard_output() {
    // A function-local static is built once, on first use, even with concurrent callers.
    // Descriptor 1 is paired with stdout so the flush in write() keeps the ordering.
    static FdStream stream(1, stdout);
    return stream;
}

Stream& standard_error() {
    static FdStream stream(2, stderr);
    return stream;
}

Status MemoryStream::write(std::string_view bytes) {
    std::lock_guard lock(mu_);
    // The index is compared before the counter grows, so failed writes are counted too. With
    // fail_write(2), calls 0 and 1 append and call 2 fails with nothing kept, leaving writes_ at
    // 3. The default -1 never matches a count that starts at 0.
    if (writes_++ == failing_write_) return fail("Broken pipe (os error 32)");
    data_.append(bytes);
    return {};
}

Status MemoryStream::flush() {
    std::lock_guard lock(mu_);
    // The call is counted before the failure check, so failed flushes appear in flushes().
    ++flushes_;
    if (failing_flushes_) return fail("Broken pipe (os error 32)");
    return {};
}

bool MemoryStream::is_terminal() const {
    std::lock_guard lock(mu_);
    return terminal_;
}

std::optional<TermSize> MemoryStream::size() const {
    std::lock_guard lock(mu_);
    return size_;
}

void MemoryStream::set_size(std::optional<TermSize> size) {
    std::lock_guard lock(mu_);
    size_ = size;
}

void MemoryStream::fail_write(int index) {
    std::lock_guard lock(mu_);
    failing_write_ = index;
}

void MemoryStream::fail_flushes() {
    std::lock_guard lock(mu_);
    failing_flushes_ = true;
}

std::string MemoryStream::contents() const {
    std::lock_guard lock(mu_);
    return data_;
}

std::string MemoryStream::take() {
    std::lock_guard lock(mu_);
    // Only the buffer is cleared; the write and flush counters keep their values.
    return std::exchange(data_, {});
}

int MemoryStream::writes() const {
    std::lock_guard lock(mu_);
    return writes_;
}

int MemoryStream::flushes() const {
    std::lock_guard lock(mu_);
    return flushes_;
}

Console Console::process() {
    // Both streams are function-local statics that live for the whole process, so the references
    // held by Console never dangle.
    return Console{standard_output(), standard_error(), [](const char* name) { return env::get(name); }};
}

}  // namespace kx::console
