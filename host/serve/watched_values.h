// Values watched over time, for the page's plots: a host variable, a data-block word, a readout's
// text read as a number, or the tick counter, one point per update the host runs, with the
// flight model's value under it where a recording's replay gives one.
//
// The points are kept here, by the host thread, rather than gathered by the page from the states
// it is sent: a page that is slow is sent only the newest state, and a scrub or a pace as fast
// as possible runs many updates between two states, so only the host thread sees every update.
// Each series keeps the last kMostPoints of its updates (ten minutes at 18 a second); a page asks
// for those after the last it has.
//
// Plain values: the host thread hands each update's values. Only the host thread writes; the
// page's requests read through its jobs.

#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/scripts/script.h"

namespace gaugehost::serve {

// What a series follows.
struct SeriesKey {
  enum class Kind { kTick, kVariable, kWord, kReadout } kind = Kind::kTick;
  Target target;      // a variable or a word
  std::string gauge;  // a readout's "module!gauge"
  int element = -1;   // and its index in the tree
};

// "tick", "var:80" or "var:BANK", "word:175", "text:corvane!us:12"; nullopt for anything else.
std::optional<SeriesKey> parse_series_key(const std::string& key);

// A readout's text as a number, where it is one: the text without its blanks, and without a unit
// of letters, '%' or a degree sign after the number, read whole ("  45.0" 45, "-12F" -12); NaN
// for a text that is no number ("12:04:33", "****", "").
double readout_number(const std::string& text);

struct WatchPoint {
  std::uint64_t update = 0;  // the host's count of updates
  double tick = 0;
  double value = 0;  // NaN where there is none (a readout that shows no number, a gauge closed)
  double model = 0;  // the flight model's value at that update; NaN where there is none
};

class WatchedValues {
 public:
  static constexpr std::size_t kMostSeries = 16;
  static constexpr std::size_t kMostPoints = 10 * 60 * 18;

  struct Series {
    int id = 0;
    std::string key;
    SeriesKey what;
    std::deque<WatchPoint> points;
  };

  // Starts a series (its points from the next update on); its id, or nullopt with why.
  std::optional<int> add(const std::string& key, std::string& error);
  bool remove(int id);
  bool empty() const { return series_.empty(); }
  const std::vector<Series>& series() const { return series_; }

  // After an update: each series' value and model value, as `value` gives them.
  struct Value {
    double value;
    double model;
  };
  void record(std::uint64_t update, double tick,
              const std::function<Value(const SeriesKey&)>& value);

  // The points of a series after update `after`, oldest first; nullopt for no such series.
  std::optional<std::vector<WatchPoint>> since(int id, std::uint64_t after) const;

 private:
  std::vector<Series> series_;
  int next_id_ = 1;
};

}  // namespace gaugehost::serve
