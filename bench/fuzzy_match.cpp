// fuzzy_match over 20,000 package names with 6-character patterns: one that
// matches a small share of names, one that matches many (so most names go
// through the full scoring), and one that matches none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "utils/fuzzy.h"

namespace {

// Builds count distinct names from a fixed seed, so every run benchmarks the same list. Each name
// is a head, then '-' or '_', then a word. One time in three a second "-word" follows, and one
// time in four a number from 0 to 99 is appended. Duplicates are dropped and drawing continues
// until count names are gathered.
std::vector<std::string> package_names(std::size_t count) {
    static const char* const heads[] = {"python", "django", "flask", "types", "pytest", "aws", "google-cloud",
                                        "azure", "py", "sphinx", "jupyter", "apache-airflow-providers", "opentelemetry",
                                        "mypy", "sqlalchemy", "fastapi", "pandas", "scikit", "torch", "ruamel"};
    static const char* const words[] = {"requests", "yaml", "dateutil", "toolbelt", "core", "utils", "client",
                                        "storage", "auth", "http", "async", "json", "schema", "exporter", "plugin",
                                        "extensions", "instrumentation", "contrib", "stubs", "cli", "Sdk", "api",
                                        "redis", "celery", "pubsub", "bigquery", "compute", "graph", "RPC", "lint"};
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&](std::size_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Each call advances a linear congruential state and keeps its bits from 33 up, reduced
        // modulo bound. For example, next(2) yields 0 or 1, which picks the separator.
        return static_cast<std::size_t>((state >> 33) % bound);
    };
    std::set<std::string> seen;
    std::vector<std::string> names;
    while (names.size() < count) {
        std::string name = heads[next(std::size(heads))];
        name += next(2) ? "-" : "_";
        name += words[next(std::size(words))];
        if (next(3) == 0) name += std::string("-") + words[next(std::size(words))];
        if (next(4) == 0) name += std::to_string(next(100));
        // insert().second is false for a name already drawn, so each name appears only once and
        // the vector keeps the order of first appearance.
        if (seen.insert(name).second) names.push_back(std::move(name));
    }
    return names;
}

// The list is built on the first call only and shared by all three benchmarks.
const std::vector<std::string>& names() {
    static const std::vector<std::string> all = package_names(20000);
    return all;
}

void BM_FuzzyMatch(benchmark::State& state, const char* pattern) {
    std::size_t matched = 0;
    for (auto _ : state) {
        auto result = kx::fuzzy::fuzzy_match(names(), pattern);
        // Only the last iteration's count survives; it is reported as the "matched" counter,
        // beside the total of names.
        matched = result.size();
        // DoNotOptimize keeps the compiler from dropping the match call whose result would
        // otherwise be unused.
        benchmark::DoNotOptimize(result);
    }
    state.counters["names"] = static_cast<double>(names().size());
    state.counters["matched"] = static_cast<double>(matched);
}

// BENCHMARK_CAPTURE passes the pattern as the extra argument and adds the label to the benchmark's
// name.
BENCHMARK_CAPTURE(BM_FuzzyMatch, few_matches_reqtlb, "reqtlb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FuzzyMatch, many_matches_pyreqs, "pyreqs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FuzzyMatch, no_match_zzqxwv, "zzqxwv")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
