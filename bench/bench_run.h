#pragma once
// Registering and running benchmarks that time their own steps: one
// iteration per repetition, reported in milliseconds.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace benchrun {

template <class Fn, class... Args> void RegisterTimedByHand(const std::string& Name, Fn&& F, Args&&... A) {
    benchmark::RegisterBenchmark(Name.c_str(), std::forward<Fn>(F), std::forward<Args>(A)...)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

// What benchmark_main does, for programs with a main of their own.
inline int RunRegistered(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchrun
