// What one update of each gauge costs, through the host core, beside a baseline that only
// formats the same texts with snprintf and the floor, which only copies the texts the update
// leaves; and what one row of the data log costs.
//
//   gauges_bench                   times every gauge (Google Benchmark) and prints the table
//   gauges_bench --instructions N  runs N updates per gauge for callgrind to count, one dump per
//                                  gauge, per baseline and per floor (see scripts/bench.sh)

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "flight_state.h"
#include "recorder/log_format.h"
#include "support/module_path.h"

namespace {

using gaugehost::Gauge;
using gaugehost::Host;

struct Subject {
  std::string module;
  std::string gauge;
};

// A text as snprintf would make it: the format and value the gauge's text implies.
struct Formatted {
  std::string format;
  double value = 0;
  bool integer = false;
  bool clock = false;
  int clock_fields[3] = {0, 0, 0};
};

Formatted implied_format(const std::string& text) {
  Formatted f;
  if (text.find(':') != std::string::npos) {  // the clock line
    f.clock = true;
    f.format = "%02d:%02d:%02d";
    std::sscanf(text.c_str(), "%d:%d:%d", &f.clock_fields[0], &f.clock_fields[1],
                &f.clock_fields[2]);
    return f;
  }
  std::string core = text;
  std::string suffix;
  while (!core.empty() && (core.back() == 'F' || core.back() == 'C')) {
    suffix.insert(suffix.begin(), core.back());
    core.pop_back();
  }
  const std::size_t width = core.size();
  const std::size_t point = core.find('.');
  f.value = std::strtod(core.c_str(), nullptr);
  f.integer = point == std::string::npos;
  const std::size_t decimals = f.integer ? 0 : core.size() - point - 1;
  f.format = f.integer ? "%" + std::to_string(width) + "d"
                       : "%" + std::to_string(width) + "." + std::to_string(decimals) + "f";
  f.format += suffix;
  return f;
}

void format_all(const std::vector<Formatted>& texts, char (&buffer)[64]) {
  for (const Formatted& f : texts) {
    if (f.clock) {
      std::snprintf(buffer, sizeof buffer, f.format.c_str(), f.clock_fields[0], f.clock_fields[1],
                    f.clock_fields[2]);
    } else if (f.integer) {
      std::snprintf(buffer, sizeof buffer, f.format.c_str(), static_cast<int>(f.value));
    } else {
      std::snprintf(buffer, sizeof buffer, f.format.c_str(), f.value);
    }
    benchmark::DoNotOptimize(buffer);
  }
}

// The floor of an update: its final texts copied, terminator and all, and nothing else done.
void copy_all(const std::vector<std::string>& texts, char (&buffer)[64]) {
  for (const std::string& text : texts) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    benchmark::DoNotOptimize(buffer);
  }
}

// A whole row of the data log as one format: the columns' formats, separated by tabs.
const std::string kRowFormat = [] {
  std::string format;
  for (const data_log::Column& column : data_log::kColumns) {
    format += (format.empty() ? "" : "\t") + std::string(column.format);
  }
  return format + "\n";
}();

// The three modules, loaded once; one gauge installed at a time.
class Bench {
 public:
  Bench() {
    for (const char* file : {"corvane.gau", "tessory.gau", "brindel.gau"}) {
      std::string error;
      gaugehost::Module* m = host_.load(module_path(file), error);
      if (m == nullptr) continue;
      for (GAUGEHDR* h : m->gauges) subjects_.push_back({m->name, h->gauge_name});
    }
    bench::set_cruise(host_);
  }

  const std::vector<Subject>& subjects() const { return subjects_; }

  // Installs the subject's gauge alone and brings it to a steady state.
  Gauge* open(const Subject& s) {
    for (Gauge* g : host_.installed_gauges()) host_.kill(g);
    Gauge* g = host_.gauge(host_.module_named(s.module), s.gauge);
    host_.install(g);
    for (int i = 0; i < 40; ++i) host_.update_cycle();
    return g;
  }

  // The texts the gauge shows, in tree order.
  std::vector<std::string> final_texts(const Gauge* g) const {
    std::vector<std::string> out;
    for (const gaugehost::ElementView& view : host_.elements(g)) {
      if (view.element->element_type != GAUGE_ELEMENT_STRING) continue;
      const gaugehost::StringView s = host_.string_view(view.element);
      if (s.text) out.push_back(s.text);
    }
    return out;
  }

  std::vector<Formatted> texts(const Gauge* g) const {
    std::vector<Formatted> out;
    for (const std::string& text : final_texts(g)) out.push_back(implied_format(text));
    return out;
  }

  Host& host() { return host_; }

 private:
  Host host_;
  std::vector<Subject> subjects_;
};

Bench* bench_instance = nullptr;

void update(benchmark::State& state, Subject subject) {
  Host& host = bench_instance->host();
  bench_instance->open(subject);
  for (auto _ : state) host.update_cycle();
}

void baseline(benchmark::State& state, Subject subject) {
  const std::vector<Formatted> texts = bench_instance->texts(bench_instance->open(subject));
  char buffer[64];
  for (auto _ : state) format_all(texts, buffer);
}

// The US panel with its sample gate passing on every update: recording or not.
void gated_update(benchmark::State& state, bool recording) {
  Host& host = bench_instance->host();
  Gauge* us = bench_instance->open({"corvane", "us"});
  if (recording) host.click(us, 55, 9);
  for (auto _ : state) {
    host.set_var(TICK18, host.tick() + 8);  // with the cycle's own tick, 9 ticks a row
    host.update_cycle();
  }
  if (recording) host.click(us, 55, 9);
}

void row_baseline(benchmark::State& state) {
  char row[512];
  for (auto _ : state) {
    std::snprintf(row, sizeof row, kRowFormat.c_str(), 12, 250.43, 231.04, 0.35, 502, 2.5, 3.14,
                  -0.5, 512, 1.02, -4, 120, 0, 0.0, 0.0, 0, 240);
    benchmark::DoNotOptimize(row);
  }
}

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // One run per benchmark, or with repetitions their median.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        nanoseconds[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> nanoseconds;
};

int time_gauges(int argc, char** argv) {
  Bench b;
  bench_instance = &b;
  char folder[] = "/tmp/gauges-bench-XXXXXX";  // the recorder writes into the current folder
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  for (const Subject& s : b.subjects()) {
    benchmark::RegisterBenchmark(("update/" + s.gauge).c_str(), update, s);
    benchmark::RegisterBenchmark(("baseline/" + s.gauge).c_str(), baseline, s);
  }
  const bool corvane = b.host().module_named("corvane") != nullptr;
  if (corvane) {
    benchmark::RegisterBenchmark("gated/idle", gated_update, false);
    benchmark::RegisterBenchmark("gated/recording", gated_update, true);
    benchmark::RegisterBenchmark("baseline/row", row_baseline);
  }
  benchmark::Initialize(&argc, argv);
  Collect collect;
  collect.SetOutputStream(&std::cerr);  // the details; the table goes to standard output
  benchmark::RunSpecifiedBenchmarks(&collect);

  std::printf("%-12s %12s %12s %8s\n", "gauge", "update ns", "baseline ns", "ratio");
  for (const Subject& s : b.subjects()) {
    const double u = collect.nanoseconds["update/" + s.gauge];
    const double base = collect.nanoseconds["baseline/" + s.gauge];
    std::printf("%-12s %12.1f %12.1f %7.2fx\n", s.gauge.c_str(), u, base, base > 0 ? u / base : 0);
  }
  if (corvane) {
    const double row = collect.nanoseconds["gated/recording"] - collect.nanoseconds["gated/idle"];
    const double base = collect.nanoseconds["baseline/row"];
    std::printf("%-12s %12.1f %12.1f %7.2fx\n", "log row", row, base, base > 0 ? row / base : 0);
  }
  std::remove(data_log::kFileName);
  rmdir(folder);
  return 0;
}

// Under callgrind: a dump per gauge, per baseline and per floor, each of `updates` updates.
int count_instructions(int updates) {
  Bench b;
  char buffer[64];
  for (const Subject& s : b.subjects()) {
    Gauge* g = b.open(s);
    const std::vector<Formatted> texts = b.texts(g);
    const std::vector<std::string> final_texts = b.final_texts(g);
    const std::string update_name = "update " + s.gauge;
    const std::string baseline_name = "baseline " + s.gauge;
    const std::string floor_name = "floor " + s.gauge;
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < updates; ++i) b.host().update_cycle();
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(update_name.c_str());
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < updates; ++i) format_all(texts, buffer);
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(baseline_name.c_str());
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < updates; ++i) copy_all(final_texts, buffer);
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(floor_name.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--instructions") == 0) {
    return count_instructions(std::atoi(argv[2]));
  }
  return time_gauges(argc, argv);
}
