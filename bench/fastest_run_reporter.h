// The console report of a benchmark program, then the ratios it prints between its benchmarks.
// With repetitions the fastest run of each benchmark counts: the others waited for the rest of
// the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

class FastestRunReporter : public benchmark::ConsoleReporter {
public:
    using Ratios = std::function<void(const FastestRunReporter&)>;

    explicit FastestRunReporter(Ratios ratios) : ratios_(std::move(ratios)) {}

    // The fastest time of one iteration of the named benchmark, 0 when it did not run.
    double time(const std::string& name) const
    {
        auto it = per_iteration_.find(name);
        return it == per_iteration_.end() ? 0 : it->second;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            double t = run.GetAdjustedRealTime();
            auto [it, fresh] = per_iteration_.try_emplace(run.run_name.function_name, t);
            if (!fresh && t < it->second)
                it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratios_(*this);
    }

private:
    Ratios ratios_;
    std::map<std::string, double> per_iteration_;
};
