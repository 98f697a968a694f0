// Completion candidates from the real command tree, with the world's values
// and the shorthand given by the test.
#include <gtest/gtest.h>

#include "cli/complete.h"
#include "cli/grammar.h"

namespace kx::cli {
namespace {

// Lifts `kmg` under `kube`, as the dispatcher does.
std::vector<std::string> lift_kmg(std::vector<std::string> argv) {
    // Only a kmg in the second place is lifted; e.g. {x, "kmg", ""} becomes {x, "kube", "kmg",
    // ""}, while a kmg further along is left alone.
    if (argv.size() >= 2 && argv[1] == "kmg") argv.insert(argv.begin() + 1, "kube");
    return argv;
}

// Records every value source complete asks for, in order, so tests can check which lookups
// happened and that option-name completion causes none.
struct World {
    std::vector<ValueSource> asked;
    ValueLister lister() {
        return [this](ValueSource source) {
            asked.push_back(source);
            // Offers one usable name next to names that start with "-", that hold an escape,
            // invalid UTF-8 or an encoded CSI, one escape-laden description, and a duplicate name.
            // The expectations below show that only api-1 (first description kept) and web-1
            // (description emptied) come through.
            return std::vector<Candidate>{
                {"api-1", "prod"},   {"-rf", ""},         {"api-\x1b[2J", ""}, {"api-\xff", ""},
                {"api-\xc2\x9b", ""}, {"web-1", "\x1b]0;x"}, {"api-1", "staging"},
            };
        };
    }
};

TEST(Complete, ValuesAreAskedForOnlyWhenAPositionalIsCompletedAndArePlainNames) {
    World world;
    EXPECT_EQ(complete(kestrix_app(), {"kube", "track", "--s"}, lift_kmg, world.lister()),
              (std::vector<Candidate>{
                  {"--simple", "Use simple output mode with context-switch headers instead of TUI"}}));
    // Completing an option name never calls the lister.
    EXPECT_TRUE(world.asked.empty());

    // The lifted kmg asks for pods, and update's package operand asks for packages; the prefix "a"
    // keeps only api-1.
    EXPECT_EQ(complete(kestrix_app(), {"kmg", ""}, lift_kmg, world.lister()),
              (std::vector<Candidate>{{"api-1", "prod"}, {"web-1", ""}}));
    EXPECT_EQ(complete(kestrix_app(), {"update", "-y", "a"}, lift_kmg, world.lister()),
              (std::vector<Candidate>{{"api-1", "prod"}}));
    EXPECT_EQ(world.asked, (std::vector<ValueSource>{ValueSource::Pods, ValueSource::Packages}));
}

TEST(Complete, ShorthandsAreWhatTheRewriteAccepts) {
    World world;
    EXPECT_EQ(complete(kestrix_app(), {"k"}, lift_kmg, world.lister()),
              (std::vector<Candidate>{{"kube", "Kubernetes helper commands"},
                                      {"kmg", "Describe pod(s) and show Image lines (pod name regex-matched)"}}));
    // Nothing after an option that wants a value, after "--" in watch, or after a stray word.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"docker", "build", "-f", ""}, {"docker", "build", "--tag", ""}, {"watch", "--", ""}, {"nosuch", ""}}) {
        EXPECT_EQ(complete(kestrix_app(), words, lift_kmg, world.lister()), std::vector<Candidate>{})
            << words.front();
    }
    // None of these words reached a positional slot, so the lister was never called.
    EXPECT_TRUE(world.asked.empty());
}

TEST(Complete, ProtocolLinesAndScripts) {
    // Each candidate becomes name, tab, description and newline, with the tab kept even when the
    // description is empty.
    EXPECT_EQ(format_candidates({{"api-1", "prod"}, {"rich", ""}}), "api-1\tprod\nrich\t\n");
    EXPECT_EQ(shell_named("tcsh"), std::nullopt);
    for (const char* name : {"bash", "zsh", "fish"}) {
        const std::string script = completion_script(*shell_named(name));
        EXPECT_NE(script.find("KESTRIX_COMPLETE=complete"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace kx::cli
