#pragma once
// The goals of a bench program, checked once its cases have run. `make
// bench` fails when any program exits non-zero, so a figure clearly off its
// goal fails the program, and so does a case that ended with
// SkipWithError (the library itself still exits 0 then). "Clearly off" is
// beyond a failing threshold that leaves a margin for a loaded machine
// (twice the goal on a ratio or a time, as each bench states); between the
// goal and the threshold the figure is printed as missed but the program
// passes. A case left out by --benchmark_filter checks nothing.
//
//   BenchGoals goals;
//   goals.run(); // in place of benchmark::RunSpecifiedBenchmarks()
//   goals.atMost("tick/all_changed median ms", goals.counter("tick/all_changed", "median_ms"), 50, 100);
//   benchmark::Shutdown();
//   return goals.result();
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace qr::bench {

class BenchGoals : public benchmark::ConsoleReporter {
public:
    // Runs the cases the command line chose, reported on the console.
    void run() { benchmark::RunSpecifiedBenchmarks(this); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) {
                m_failed = true;
                m_failures.push_back(r.benchmark_name() + ": " + r.error_message);
            }
            m_runs.push_back(r);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The run of that name (the case's name, with its argument when it has
    // one: "refresh/with_repaint/8000"); nullptr when it did not run.
    const Run* find(const std::string& name) const
    {
        for (const Run& r : m_runs) {
            const std::string full = r.benchmark_name();
            if (full == name || full.rfind(name + "/", 0) == 0) return &r;
        }
        return nullptr;
    }

    // A counter of that run; NaN when the run did not run or failed.
    double counter(const std::string& name, const std::string& counter) const
    {
        const Run* r = find(name);
        if (!r || r->error_occurred) return missing();
        const auto it = r->counters.find(counter);
        return it == r->counters.end() ? missing() : double(it->second);
    }

    // The run's time per iteration in milliseconds (the manual time when it
    // sets one, else the wall time); NaN when it did not run or failed.
    double milliseconds(const std::string& name) const
    {
        const Run* r = find(name);
        if (!r || r->error_occurred || r->iterations <= 0) return missing();
        return r->real_accumulated_time * 1e3 / double(r->iterations);
    }

    // The CPU time per iteration, in milliseconds, of the thread that ran
    // the case: the program's own work, without what it waited on (a
    // server's share, other programs on a shared machine); NaN as above.
    double cpuMilliseconds(const std::string& name) const
    {
        const Run* r = find(name);
        if (!r || r->error_occurred || r->iterations <= 0) return missing();
        return r->cpu_accumulated_time * 1e3 / double(r->iterations);
    }

    static double missing() { return std::numeric_limits<double>::quiet_NaN(); }

    // figure at most goal; the program fails when it is above failAbove.
    void atMost(const std::string& what, double figure, double goal, double failAbove)
    {
        check(what, figure, figure <= goal, figure > failAbove, "at most", goal, "above", failAbove);
    }

    // figure at least goal; the program fails when it is below failBelow.
    void atLeast(const std::string& what, double figure, double goal, double failBelow)
    {
        check(what, figure, figure >= goal, figure < failBelow, "at least", goal, "below", failBelow);
    }

    // 1 when a case failed or a figure was clearly off, else 0; prints why.
    int result() const
    {
        for (const std::string& f : m_failures) std::printf("FAILED %s\n", f.c_str());
        return m_failed ? 1 : 0;
    }

private:
    void check(const std::string& what, double figure, bool met, bool off, const char* goalWord, double goal,
               const char* offWord, double threshold)
    {
        if (std::isnan(figure)) {
            std::printf("%s: not measured (goal %s %g)\n", what.c_str(), goalWord, goal);
            return;
        }
        std::printf("%s: %.4g (goal %s %g, fails %s %g): %s\n", what.c_str(), figure, goalWord, goal, offWord, threshold,
                    met ? "met" : off ? "FAILED" : "missed, within the margin");
        if (off) {
            m_failed = true;
            m_failures.push_back(what);
        }
    }

    std::vector<Run> m_runs;
    std::vector<std::string> m_failures;
    bool m_failed = false;
};

} // namespace qr::bench
