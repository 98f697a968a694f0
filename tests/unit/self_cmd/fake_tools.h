// Outside programs answered from a table, with every call recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "commands/self_cmd/install_method.h"

namespace kx::self_cmd::testing {

// What a program answers: a start failure, or an exit code and output.
struct Answer {
    bool starts = true;
    int code = 0;
    std::string out = {};
};

inline Answer exits(int code, std::string out = {}) { return Answer{true, code, std::move(out)}; }
inline const Answer MISSING{false, 0, {}};

struct FakeTools {
    explicit FakeTools(std::map<std::string, Answer> programs_) : programs(std::move(programs_)) {}

    std::map<std::string, Answer> programs;  // by program name; absent ones are missing
    std::vector<std::string> calls = {};     // "program arg …", in call order

    Tools tools() {
        auto answer = [this](const proc::Command& cmd) -> Result<Answer> {
            calls.push_back(cmd.display());
            auto it = programs.find(cmd.program);
            if (it == programs.end() || !it->second.starts)
                return fail("No such file or directory (os error 2)");
            return it->second;
        };
        return Tools{
            [answer](const proc::Command& cmd) -> Result<proc::Output> {
                auto a = answer(cmd);
                if (!a) return fail(a.error());
                return proc::Output{{proc::ExitStatus::Kind::Exited, a->code}, a->out, ""};
            },
            [answer](const proc::Command& cmd) -> Result<proc::ExitStatus> {
                auto a = answer(cmd);
                if (!a) return fail(a.error());
                return proc::ExitStatus{proc::ExitStatus::Kind::Exited, a->code};
            },
        };
    }
};

}  // namespace kx::self_cmd::testing
