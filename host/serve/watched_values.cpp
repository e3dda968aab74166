/*
 * Parses the keys of watched series, reads numbers out of readout texts and keeps each series'
 * recent points. A key goes through parse_series_key when add is called; from then on record
 * appends one point to each series per call, and since hands out those newer than a given update.
 * The update counts given to record must not go down, because since searches the points as a
 * sorted list. Nothing here locks.
 */
#include "watched_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace gaugehost::serve {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool whole_number_in(const std::string& text, long long low, long long high, long long& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  // The end test refuses trailing text such as "12x", and a number too long for the type fails
  // through r.ec. `out` may be changed even when the result is false, as with 300 against a limit
  // of 255.
  return !text.empty() && r.ec == std::errc() && r.ptr == end && out >= low && out <= high;
}

}  // namespace

std::optional<SeriesKey> parse_series_key(const std::string& key) {
  SeriesKey k;
  if (key == "tick") return k;
  const std::size_t colon = key.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string kind = key.substr(0, colon);
  const std::string rest = key.substr(colon + 1);
  long long n = 0;
  if (kind == "var" && parse_variable(rest, k.target.index)) {
    k.kind = SeriesKey::Kind::kVariable;
    return k;
  }
  if (kind == "word" && whole_number_in(rest, 0, 255, n)) {
    k.kind = SeriesKey::Kind::kWord;
    k.target = {true, static_cast<uint32_t>(n)};
    return k;
  }
  // The last colon splits off the index, so a gauge name may hold colons: "corvane!us:12" gives
  // "corvane!us" and 12. An empty name is refused by last > 0.
  const std::size_t last = rest.rfind(':');
  if (kind == "text" && last != std::string::npos && last > 0 &&
      whole_number_in(rest.substr(last + 1), 0, 1 << 20, n)) {
    k.kind = SeriesKey::Kind::kReadout;
    k.gauge = rest.substr(0, last);
    k.element = static_cast<int>(n);
    return k;
  }
  return std::nullopt;
}

double readout_number(const std::string& text) {
  std::string t = text;
  const auto trim = [&] {
    while (!t.empty() && is_blank(t.back())) t.pop_back();
    std::size_t first = 0;
    while (first < t.size() && is_blank(t[first])) ++first;
    t.erase(0, first);
  };
  trim();
  // A unit after the number: letters, a per cent sign, a degree sign (UTF-8 C2 B0).
  for (;;) {
    // The cast matters: isalpha is undefined for negative values, which UTF-8 bytes can be as
    // plain char.
    if (!t.empty() && (std::isalpha(static_cast<unsigned char>(t.back())) || t.back() == '%')) {
      t.pop_back();
    } else if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\xC2\xB0") == 0) {
      t.resize(t.size() - 2);
    } else {
      break;
    }
  }
  // Clears the blank between number and unit: "-12 F" has become "-12 " by now.
  trim();
  double value = 0;
  std::string problem;
  if (!parse_number(t, value, problem) || !std::isfinite(value)) return NAN;
  return value;
}

std::optional<int> WatchedValues::add(const std::string& key, std::string& error) {
  const std::optional<SeriesKey> what = parse_series_key(key);
  if (!what) {
    error =
        "expected a series: tick, var:NAME or var:TOKEN, word:INDEX, or text:MODULE!GAUGE:INDEX";
    return std::nullopt;
  }
  if (series_.size() >= kMostSeries) {
    error = "at most " + std::to_string(kMostSeries) + " values are watched at once";
    return std::nullopt;
  }
  // Ids count up and are not reused after a removal, so an old id cannot reach a newer series. The
  // same key added twice makes two series.
  series_.push_back({next_id_++, key, *what, {}});
  return series_.back().id;
}

bool WatchedValues::remove(int id) {
  const auto found =
      std::find_if(series_.begin(), series_.end(), [id](const Series& s) { return s.id == id; });
  if (found == series_.end()) return false;
  series_.erase(found);
  return true;
}

void WatchedValues::record(std::uint64_t update, double tick,
                           const std::function<Value(const SeriesKey&)>& value) {
  for (Series& s : series_) {
    const Value v = value(s.what);
    s.points.push_back({update, tick, v.value, v.model});
    // One point in, at most one out, which holds the series at 10 * 60 * 18 = 10800 points.
    if (s.points.size() > kMostPoints) s.points.pop_front();
  }
}

std::optional<std::vector<WatchPoint>> WatchedValues::since(int id, std::uint64_t after) const {
  for (const Series& s : series_) {
    if (s.id != id) continue;
    // Finds the first point past `after`: with updates 5, 6, 7 and after = 6, just 7 is returned.
    // With nothing newer the list is empty, which differs from nullopt for an unknown id.
    const auto first =
        std::upper_bound(s.points.begin(), s.points.end(), after,
                         [](std::uint64_t u, const WatchPoint& p) { return u < p.update; });
    return std::vector<WatchPoint>(first, s.points.end());
  }
  return std::nullopt;
}

}  // namespace gaugehost::serve
