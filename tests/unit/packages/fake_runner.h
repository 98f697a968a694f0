// A CommandRunner that records every command line and answers from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "utils/tool_commands.h"

namespace kx::testing {

// Designated initialisers leave the other fields at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct FakeReply {
    int code = 0;
    std::string out;
    std::string err;
    bool cannot_start = false;  // answer with a start error instead
};

class FakeRunner : public tools::CommandRunner {
public:
    // Replies are used in order; when they run out, every command succeeds silently.
    FakeRunner() = default;
    FakeRunner(std::initializer_list<FakeReply> replies) : replies_(replies) {}

    Result<proc::Output> run(const proc::Command& command) override {
        ran.push_back(command.display());
        FakeReply reply;
        if (!replies_.empty()) {
            reply = std::move(replies_.front());
            replies_.pop_front();
        }
        if (reply.cannot_start) return fail("No such file or directory (os error 2)");
        proc::Output output;
        output.status.code = reply.code;
        output.out = std::move(reply.out);
        output.err = std::move(reply.err);
        return output;
    }

    std::vector<std::string> ran;  // "program arg1 arg2" per command, in order

private:
    std::deque<FakeReply> replies_;
};

}  // namespace kx::testing
