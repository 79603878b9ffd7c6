// Console output of a benchmark program that also keeps each run's time per
// iteration by name ("TBLookup/10000"), so that main can print its ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class TBBenchRatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    // The processor time per iteration: a single-threaded run on a shared, busy machine is
    // measured better by it than by the wall clock.
    std::map<std::string, double> cpuTimes;
    // The least processor time per iteration over the runs of one name: a benchmark registered
    // once per round, in turns with its peer, is measured by its best round.
    std::map<std::string, double> minCpuTimes;
    // The least wall time per iteration over the runs of one name: for a side whose work runs in
    // another process (a peer tool), which the processor time of this one does not see.
    std::map<std::string, double> minTimes;

    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (Run const& run : runs)
            if (!run.error_occurred)
            {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
                auto const it = minCpuTimes.find(run.benchmark_name());
                if (it == minCpuTimes.end() || run.GetAdjustedCPUTime() < it->second)
                    minCpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
                auto const wall = minTimes.find(run.benchmark_name());
                if (wall == minTimes.end() || run.GetAdjustedRealTime() < wall->second)
                    minTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }

    // One side of a pair that takes turns: the name of its runs and what a run does.
    struct Side
    {
        char const* name;
        void (*function)(benchmark::State&);
    };
    // Registers the sides in turns for rounds rounds, a different side leading each round (the
    // order reversed every other round), so that a change of the machine's load falls on every
    // side alike; configure sets each run's options. Each side's best round is then read with
    // MinTimeOf or MinCpuTimeOf.
    template <class Configure>
    static void RegisterAlternated(int rounds, std::vector<Side> const& sides, Configure const& configure)
    {
        for (int round = 0; round < rounds; round++)
            for (size_t i = 0; i < sides.size(); i++)
            {
                Side const& side = sides[round % 2 == 0 ? i : sides.size() - 1 - i];
                configure(benchmark::RegisterBenchmark(side.name, side.function));
            }
    }

    // The time of the run whose name starts with name (run names carry their options,
    // "StreamLayer/min_time:2.000"); 0 when there is none.
    double TimeOf(std::string const& name) const { return Find(times, name); }
    double CpuTimeOf(std::string const& name) const { return Find(cpuTimes, name); }
    double MinCpuTimeOf(std::string const& name) const { return Find(minCpuTimes, name); }
    double MinTimeOf(std::string const& name) const { return Find(minTimes, name); }

    // Prints "<what>: <peer/ours>x (goal <goal>x: met)" from the processor times of the two runs;
    // the program's exit code: 1 when either was not measured.
    int PrintCpuRatio(char const* what, std::string const& ours, std::string const& peer, double goal) const
    {
        return PrintRatio(what, CpuTimeOf(ours), CpuTimeOf(peer), goal);
    }
    // The same from the wall-clock times, for a peer that works in another process.
    int PrintTimeRatio(char const* what, std::string const& ours, std::string const& peer, double goal) const
    {
        return PrintRatio(what, TimeOf(ours), TimeOf(peer), goal);
    }
    // The same from each side's best round.
    int PrintMinCpuRatio(char const* what, std::string const& ours, std::string const& peer,
                         double goal) const
    {
        return PrintRatio(what, MinCpuTimeOf(ours), MinCpuTimeOf(peer), goal);
    }

    // The one form of a ratio row: "<what>: <peer/ours>x (goal <goal>x: met)", the speed of ours
    // against the peer from the times the two took for the same work (above 1: ours is faster);
    // no goal part for a goal of 0. Returns 1, after "<what>: not measured", when a time is missing.
    static int PrintRatio(char const* what, double ours, double peer, double goal)
    {
        if (ours <= 0 || peer <= 0)
        {
            printf("%s: not measured\n", what);
            return 1;
        }
        double const ratio = peer / ours;
        if (goal > 0)
            printf("%s: %.2fx (goal %.2fx: %s)\n", what, ratio, goal, ratio >= goal ? "met" : "NOT met");
        else
            printf("%s: %.2fx\n", what, ratio);
        return 0;
    }

private:
    static double Find(std::map<std::string, double> const& in, std::string const& name)
    {
        auto it = in.lower_bound(name);
        return it != in.end() && it->first.compare(0, name.size(), name) == 0 ? it->second : 0.0;
    }
};
