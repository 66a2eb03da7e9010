// The main of every benchmark program: our code against its baseline, in interleaved slices.
//
// Name benchmarks "<case>/ours" and "<case>/baseline". The program first runs every benchmark
// once as usual (a warm-up that also prints Google Benchmark's own table), then runs `--rounds`
// rounds (default 7); in each round every pair runs as two short slices back to back, ours and
// baseline, the order swapped every round. A slice is one benchmark run of at least
// --benchmark_min_time seconds (default 0.05). Each round gives a ratio of the pair's times per
// iteration, so a machine whose speed drifts between rounds (other load, frequency steps) moves
// both sides of a ratio alike. The report is one line per pair:
//
//   RATIO <case>: ours/baseline = <median> (min <a>, max <b>, <n> rounds)
//
// R < 1 means ours is faster. A program may set a step that runs before every slice (a full Lua
// garbage collection, for instance) with SetBeforeSlice.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kingdoms::bench {

// The arguments of a program's instruction-count mode, "--instructions=<mode> [--<count>=N]",
// for counting both sides under callgrind (scripts/bench-callgrind): absent without
// The whole number of at least 1 that `text` is; nothing for anything else ("abc", "7x", "0").
inline std::optional<int> PositiveCount(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// --instructions; `mode` empty (after a message on stderr) when it is not one of `modes`, or when
// the count flag is given something other than a whole number of at least 1.
struct InstructionCountArgs {
  std::string_view mode;
  int count = 0;
};
inline std::optional<InstructionCountArgs> ParseInstructionCountArgs(int argc, char** argv, std::string_view program,
                                                                      std::string_view countFlag, int defaultCount,
                                                                      std::initializer_list<std::string_view> modes) {
  InstructionCountArgs args{{}, defaultCount};
  const std::string countPrefix = "--" + std::string(countFlag) + "=";
  bool asked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--instructions=")) {
      asked = true;
      args.mode = arg.substr(15);
    }
    if (arg.starts_with(countPrefix)) {
      const std::optional<int> count = PositiveCount(arg.substr(countPrefix.size()));
      if (!count) {
        std::fprintf(stderr, "%.*s: %s takes a whole number of at least 1\n", static_cast<int>(program.size()),
                     program.data(), countPrefix.c_str());
        asked = true;
        args.mode = {};
        return args;
      }
      args.count = *count;
    }
  }
  if (!asked) return std::nullopt;
  if (std::find(modes.begin(), modes.end(), args.mode) == modes.end()) {
    std::string choices;
    for (std::string_view mode : modes) choices += (choices.empty() ? "" : " or ") + std::string(mode);
    std::fprintf(stderr, "%.*s: --instructions takes %s\n", static_cast<int>(program.size()), program.data(),
                 choices.c_str());
    args.mode = {};
  }
  return args;
}

inline std::function<void()>& BeforeSlice() {
  static std::function<void()> step;
  return step;
}
inline void SetBeforeSlice(std::function<void()> step) { BeforeSlice() = std::move(step); }

// Records the real time per iteration of every run, silently.
class SliceRecorder : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      benchmark::BenchmarkName name = run.run_name;
      name.time_type.clear();
      times[name.str()] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

// The console table of the warm-up run, remembering the names it saw.
class WarmUpReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    recorder.ReportRuns(runs);
  }
  SliceRecorder recorder;
};

// A filter that matches exactly `name`, with the time suffix Google Benchmark adds to
// benchmarks timed in real or manual time.
inline std::string ExactFilter(std::string_view name) {
  std::string filter = "^";
  for (char c : name) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) filter += '\\';
    filter += c;
  }
  return filter + "(/real_time|/manual_time)?$";
}

// One slice of `name`: its time per iteration, or a negative value when it did not run.
inline double RunSlice(const std::string& name) {
  if (BeforeSlice()) BeforeSlice()();
  SliceRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder, ExactFilter(name));
  const auto it = recorder.times.find(name);
  return it == recorder.times.end() ? -1 : it->second;
}

inline int RunWithRatios(int argc, char** argv) {
  int rounds = 7;
  bool minTimeGiven = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) {
      const std::optional<int> given = PositiveCount(arg.substr(9));
      if (!given) {
        std::fprintf(stderr, "%s: --rounds= takes a whole number of at least 1\n", argv[0]);
        return 1;
      }
      rounds = *given;
      continue;
    }
    if (arg.starts_with("--benchmark_min_time")) minTimeGiven = true;
    args.push_back(argv[i]);
  }
  static char defaultMinTime[] = "--benchmark_min_time=0.05";
  if (!minTimeGiven) args.push_back(defaultMinTime);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  WarmUpReporter warmUp;
  benchmark::RunSpecifiedBenchmarks(&warmUp);
  std::vector<std::string> cases;
  for (const auto& [name, time] : warmUp.recorder.times) {
    constexpr std::string_view suffix = "/ours";
    if (!name.ends_with(suffix)) continue;
    const std::string base = name.substr(0, name.size() - suffix.size());
    if (warmUp.recorder.times.count(base + "/baseline") != 0) cases.push_back(base);
  }

  std::map<std::string, std::vector<double>> ratios;
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& base : cases) {
      const bool oursFirst = round % 2 == 0;
      const double first = RunSlice(base + (oursFirst ? "/ours" : "/baseline"));
      const double second = RunSlice(base + (oursFirst ? "/baseline" : "/ours"));
      const double ours = oursFirst ? first : second;
      const double baseline = oursFirst ? second : first;
      if (ours > 0 && baseline > 0) ratios[base].push_back(ours / baseline);
    }
  }
  for (auto& [base, values] : ratios) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    std::printf("RATIO %s: ours/baseline = %.3f (min %.3f, max %.3f, %zu rounds)\n", base.c_str(), median,
                values.front(), values.back(), n);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace kingdoms::bench
