// Console output of a benchmark program that also keeps each run's time per
// iteration by name ("TBLookup/10000"), so that main can print its ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TBBenchRatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;

    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of the run whose name starts with name (run names carry their options,
    // "StreamLayer/min_time:2.000"); 0 when there is none.
    double TimeOf(std::string const& name) const
    {
        auto it = times.lower_bound(name);
        return it != times.end() && it->first.compare(0, name.size(), name) == 0 ? it->second : 0.0;
    }
};
