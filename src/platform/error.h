// The error chain every fallible step returns, and the internal-error path.
//
// An Error is an ordered list of messages, outermost first: each layer that
// adds context puts its message in front of the cause below it. Only the
// outermost message reaches the user; the causes are kept for tests and for
// anyone who wants to look deeper.
#pragma once

#include <expected>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class Error {
public:
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    // The operating system's message for an errno value, as "… (os error N)".
    static Error from_errno(int err);

    // Returns this error with `outer` put in front of it.
    Error context(std::string outer) && {
        chain_.insert(chain_.begin(), std::move(outer));
        return std::move(*this);
    }
    Error context(std::string outer) const& { return Error(*this).context(std::move(outer)); }

    // The outermost message: the error's plain display form.
    const std::string& message() const { return chain_.front(); }
    const std::vector<std::string>& chain() const { return chain_; }

private:
    std::vector<std::string> chain_;
};

// std::expected with one convenience: `.context("…")` wraps the error, if any.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
    Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}

    Result context(std::string outer) && {
        if (!this->has_value()) this->error() = std::move(this->error()).context(std::move(outer));
        return std::move(*this);
    }
};

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// An unrecoverable fault: a thread that cannot be created, a terminal that
// cannot be set up, a worker that died. It is the one thing thrown, and only
// `run_cli` catches it, turning it into the module's internal-error exception.
class InternalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void panic(const std::string& message) { throw InternalError(message); }

}  // namespace kx
