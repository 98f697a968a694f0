/*
 * Checks that context() on a failed Result adds its message in front of the cause and leaves a
 * success untouched.
 */
#include "platform/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

kx::Result<int> parse_port(bool ok) {
    // An ENOENT error reads as "No such file or directory (os error 2)".
    if (!ok) return kx::fail(kx::Error::from_errno(ENOENT));
    return 8080;
}

kx::Result<int> start_server(bool ok) { return parse_port(ok).context("Failed to read the port"); }

TEST(ErrorChain, ContextGoesInFrontOfTheCause) {
    // Two contexts stack up. message() is the outermost, and chain() runs from outermost to the
    // operating system's message.
    auto r = start_server(false).context("Failed to run server");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Failed to run server");
    EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"Failed to run server", "Failed to read the port",
                                                           "No such file or directory (os error 2)"}));
}

TEST(ErrorChain, ContextLeavesSuccessAlone) {
    auto r = start_server(true).context("Failed to run server");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 8080);
    kx::Status done = kx::Status{}.context("unused");
    EXPECT_TRUE(done.has_value());
}

}  // namespace
