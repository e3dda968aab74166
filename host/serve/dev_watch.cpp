/*
 * Joins a running session to its watched values and breakpoints. after_update first records the
 * watched series, then hands the breakpoints a view of the session and keeps each hit, with the
 * tick and row where it happened, in a bounded list. The *_json methods turn these into what is
 * sent out, without changing them. Elements are read from the session at most once per view, and a
 * view is good only for the update it was made after.
 */
#include "dev_watch.h"

#include <cmath>
#include <limits>
#include <memory>

#include "host/flights/track.h"
#include "session.h"

namespace gaugehost::serve {
namespace {

// Stands for "no value" in a recorded point; number_or_null later turns it into a JSON null.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// The elements of the open gauges as one update left them, read once and only when asked.
struct ShownNow {
  explicit ShownNow(Session& s) : session(s) {}
  Session& session;
  bool read = false;
  std::vector<GaugeState> states;

  // The pointer leads into states, so it lives as long as this object; states is filled once and
  // not changed afterwards.
  const ShownElement* element(const std::string& gauge, int index) {
    // A flag rather than a test for an empty list: with no gauge open the list is empty, and each
    // element asked for would read the session again.
    if (!read) states = session.gauges().states();
    read = true;
    for (const GaugeState& g : states) {
      if (g.id != gauge) continue;
      if (index < 0 || static_cast<std::size_t>(index) >= g.elements.size()) return nullptr;
      return &g.elements[static_cast<std::size_t>(index)];
    }
    return nullptr;
  }
};

std::optional<ElementLook> look_of(const ShownElement* e) {
  if (e == nullptr) return std::nullopt;
  ElementLook look;
  // These words must stay the ones Breakpoints::add compares with, "string" for a readout and
  // "icon" for an icon, or it would refuse the element.
  look.kind = e->kind == ShownElement::Kind::kString ? "string"
              : e->kind == ShownElement::Kind::kIcon ? "icon"
                                                     : "image";
  look.has_text = e->has_text;
  look.text = e->text;
  look.colour = e->fg;
  look.image = e->shown;
  return look;
}

double value_of(const Session& session, const Target& t) {
  return t.word ? static_cast<double>(session.word(t.index)) : session.var(t.index);
}

// What a flight's row gives a variable or a word: nullopt for a column it does not have, or a
// cell it leaves empty.
std::optional<double> cell_of(const Track& flight, std::size_t row, const Target& t) {
  if (row >= flight.rows()) return std::nullopt;
  for (std::size_t i = 0; i < flight.columns.size(); ++i) {
    // Variables and words are numbered apart, so variable 5 and word 5 are different columns and
    // both fields must match.
    if (flight.columns[i].word == t.word && flight.columns[i].index == t.index) {
      return flight.cell(row, i);
    }
  }
  return std::nullopt;
}

// JSON has no way to write NaN or infinity.
Json number_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

Looks DevWatch::looks(Session& session, const ReplayPlace& replay) const {
  // The function stored in now.element outlives this call, and std::function needs a closure it
  // can copy. Sharing the pointer lets all copies use one reading, freed with the last of them.
  // The session itself is held by reference and must outlive the Looks.
  auto shown = std::make_shared<ShownNow>(session);
  Looks now;
  now.element = [shown](const std::string& gauge, int index) {
    return look_of(shown->element(gauge, index));
  };
  now.value = [&session](const Target& t) { return value_of(session, t); };
  now.track = replay.track;
  now.row = replay.row;
  now.rows = replay.rows;
  return now;
}

void DevWatch::record(Session& session, std::uint64_t update, const ReplayPlace& replay) {
  ShownNow shown(session);
  // A recording's replay: the flight's own value of a variable at the row just applied.
  const TrackEntry* track = replay.track != 0 ? session.tracks().find(replay.track) : nullptr;
  // replay.row counts the rows applied, so the one just applied is row - 1: at 1 it is the
  // flight's row 0. At 0 nothing has been applied yet and the subtraction would wrap.
  const bool recording = track != nullptr && track->model != nullptr && replay.row > 0;
  values.record(update, session.tick(), [&](const SeriesKey& key) -> WatchedValues::Value {
    switch (key.kind) {
      case SeriesKey::Kind::kTick:
        return {session.tick(), kNone};
      case SeriesKey::Kind::kReadout: {
        const ShownElement* e = shown.element(key.gauge, key.element);
        // A closed gauge, a lost element and one without a text buffer all give no value.
        return {e && e->has_text ? readout_number(e->text) : kNone, kNone};
      }
      case SeriesKey::Kind::kVariable:
      case SeriesKey::Kind::kWord: {
        const std::optional<double> model =
            recording ? cell_of(*track->flight, replay.row - 1, key.target) : std::nullopt;
        // The session's value goes beside the flight's own for the same row, so that the two can
        // be compared. Outside a recording, or where the flight has no such cell, the second is
        // kNone.
        return {value_of(session, key.target), model.value_or(kNone)};
      }
    }
    return {kNone, kNone};
  });
}

// Gives true when a breakpoint was hit. Values are recorded during a scrub too, but breakpoints
// then only take a new base, so moving the play head by hand never reports a hit.
bool DevWatch::after_update(Session& session, std::uint64_t update, const ReplayPlace& replay,
                            bool scrubbing) {
  if (!values.empty()) record(session, update, replay);
  if (breakpoints.empty()) return false;
  const Looks now = looks(session, replay);
  if (scrubbing) {
    breakpoints.rebase(now);
    return false;
  }
  const std::vector<BreakHit> hits = breakpoints.check(now);
  std::string where = "tick " + std::to_string(static_cast<long long>(session.tick()));
  if (replay.track != 0) {
    const TrackEntry* track = session.tracks().find(replay.track);
    where += ", row " + std::to_string(replay.row) + " of " + (track ? track->name : "the replay");
  }
  for (const BreakHit& hit : hits) {
    // The number goes on rising when old entries are dropped, so a reader that remembers the last
    // one it saw can tell which are new.
    told_.push_back({++told_count_, hit.id, hit.what, where});
    // One goes in and at most one comes out, so the list never stays above kMostTold; the oldest
    // is lost first.
    if (told_.size() > kMostTold) told_.pop_front();
  }
  return !hits.empty();
}

void DevWatch::rebase(Session& session, const ReplayPlace& replay) {
  // With no breakpoints there is nothing to bring up to date, as add takes its own first look.
  if (!breakpoints.empty()) breakpoints.rebase(looks(session, replay));
}

// Oldest first. Reading does not empty the list, so the same entries come again until newer ones
// push them out.
Json DevWatch::told_json() const {
  Json list = Json::array();
  for (const Told& t : told_) {
    list.push_back({{"number", t.number}, {"id", t.id}, {"what", t.what}, {"where", t.where}});
  }
  return list;
}

Json DevWatch::breakpoints_json() const {
  Json list = Json::array();
  for (const Breakpoint& b : breakpoints.list()) {
    list.push_back({{"id", b.id}, {"text", Breakpoints::describe(b)}});
  }
  return list;
}

Json DevWatch::series_json(std::uint64_t after) const {
  Json list = Json::array();
  for (const WatchedValues::Series& s : values.series()) {
    Json points = Json::array();
    // If values has no answer for this series, it is still listed, with no points.
    const std::vector<WatchPoint> since =
        values.since(s.id, after).value_or(std::vector<WatchPoint>{});
    for (const WatchPoint& p : since) {
      // A point has no names, only places: update, tick, value, model. Whoever reads it depends on
      // this order.
      points.push_back({p.update, p.tick, number_or_null(p.value), number_or_null(p.model)});
    }
    list.push_back({{"id", s.id}, {"key", s.key}, {"points", std::move(points)}});
  }
  return list;
}

}  // namespace gaugehost::serve
