// A console reporter that, after the runs, prints each "ours / baseline" pair as a ratio of
// their real times per iteration, so that figures hold on a noisy machine.
//
// Name benchmarks "<case>/ours" and "<case>/baseline"; the report adds
// "<case>: ours/baseline = R" (R < 1 means ours is faster). With --benchmark_repetitions the
// ratio is that of the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kingdoms::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions, the median of a case counts; otherwise its one run.
  // Cases timed in real or manual time carry that in their names; the pairing ignores it.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      benchmark::BenchmarkName name = run.run_name;
      name.time_type.clear();
      const std::string key = name.str();
      if (run.run_type == Run::RT_Iteration && medians_.count(key) == 0) {
        times_[key] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[key] = run.GetAdjustedRealTime();
        medians_.insert(key);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : times_) {
      const std::string suffix = "/ours";
      if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
      const std::string base = name.substr(0, name.size() - suffix.size());
      auto baseline = times_.find(base + "/baseline");
      if (baseline == times_.end() || baseline->second <= 0) continue;
      std::printf("RATIO %s: ours/baseline = %.3f\n", base.c_str(), ours / baseline->second);
    }
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

// The main of every benchmark program.
inline int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kingdoms::bench
