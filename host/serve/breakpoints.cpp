/*
 * Finds out which breakpoints an update hit by comparing what each one sees now with what it saw
 * at the last look. points_ and seen_ run in parallel, entry for entry, so whatever adds or
 * removes in one must do so in the other. add takes the first look, check compares and then stores
 * the new one, and rebase stores without comparing. There is no lock here, so callers must not
 * overlap.
 */
#include "breakpoints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/base/escape.h"
#include "transport_requests.h"

namespace gaugehost::serve {
namespace {

// Pads to at least six digits: 0xFF is written 0x0000FF. A value with bits above the low 24 shows
// them as further digits, which still fit.
std::string hex_colour(std::uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(c));
  return text;
}

// An element with no text buffer is told apart from one whose text is merely empty.
std::string text_of(const ElementLook& e) { return e.has_text ? quoted(e.text) : "(no buffer)"; }

std::string image_of(const ElementLook& e) {
  return e.image < 0 ? "none" : "image " + std::to_string(e.image);
}

// Ten significant digits without trailing zeros: 30.0 reads "30", and 0.1 + 0.2 reads "0.3".
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Tells the kinds that look at a gauge's element. look, add and hit all branch on it, so a new
// kind of that sort belongs here first.
bool on_element(BreakOn on) {
  return on == BreakOn::kText || on == BreakOn::kColour || on == BreakOn::kImage;
}

// The row a breakpoint stops at, in a replay of `rows` rows.
std::size_t row_of(const Breakpoint& b, std::size_t rows) {
  // The row depends on the length of the replay, so it is worked out at each check and not kept
  // with the breakpoint.
  if (b.on == BreakOn::kSeconds) return row_at_seconds(b.value, rows);
  return static_cast<std::size_t>(b.value);
}

}  // namespace

std::string Breakpoints::describe(const Breakpoint& b) {
  const std::string element = b.gauge + " #" + std::to_string(b.element);
  switch (b.on) {
    case BreakOn::kText:
      return "text of " + element;
    case BreakOn::kColour:
      return "colour of " + element;
    case BreakOn::kImage:
      return "image of " + element;
    case BreakOn::kCrosses:
      return b.target_name + " crosses " + number(b.value);
    case BreakOn::kRow:
      return "row " + number(b.value) + " of the replay";
    case BreakOn::kSeconds:
      return number(b.value) + " s into the replay";
  }
  return "";
}

// Asks the host only for what this kind compares, as reading an element may be costly. What is not
// asked for, or has no function to ask, keeps its default.
Breakpoints::Seen Breakpoints::look(const Breakpoint& b, const Looks& now) {
  Seen seen;
  if (on_element(b.on) && now.element) seen.element = now.element(b.gauge, b.element);
  if (b.on == BreakOn::kCrosses && now.value) seen.value = now.value(b.target);
  seen.track = now.track;
  seen.row = now.row;
  return seen;
}

// Each refusal returns before anything is stored, so a failed add uses up no id.
std::optional<int> Breakpoints::add(Breakpoint b, const Looks& now, std::string& error) {
  if (points_.size() >= kMost) {
    error = "at most " + std::to_string(kMost) + " breakpoints are kept";
    return std::nullopt;
  }
  if (on_element(b.on)) {
    const std::optional<ElementLook> e =
        now.element ? now.element(b.gauge, b.element) : std::optional<ElementLook>();
    // Text and colour belong to readouts, which are of kind "string"; only an icon has an image to
    // switch.
    const char* wanted = b.on == BreakOn::kImage ? "icon" : "string";
    if (!e) {
      error = "no element #" + std::to_string(b.element) + " in an open gauge " + b.gauge;
      return std::nullopt;
    }
    if (e->kind != wanted) {
      error = b.gauge + " #" + std::to_string(b.element) + " is an " + e->kind + ", not " +
              (b.on == BreakOn::kImage ? "an icon" : "a readout");
      return std::nullopt;
    }
  }
  if ((b.on == BreakOn::kRow || b.on == BreakOn::kSeconds) && now.track == 0) {
    error = "no flight is loaded: a breakpoint at a row or a time is one of a replay";
    return std::nullopt;
  }
  if (b.on == BreakOn::kCrosses && !std::isfinite(b.value)) {
    error = "a variable crosses a finite value";
    return std::nullopt;
  }
  // Ids only go up, and clear does not start them again, so an old id can never remove a newer
  // breakpoint.
  b.id = next_id_++;
  points_.push_back(b);
  // The first look is the base of the first comparison. A variable already at 35 does not hit a
  // crossing of 30 until it comes down to it.
  seen_.push_back(look(b, now));
  return b.id;
}

bool Breakpoints::remove(int id) {
  for (std::size_t i = 0; i < points_.size(); ++i) {
    if (points_[i].id != id) continue;
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(i));
    // Must drop the same index as above, or every later breakpoint would compare with its
    // neighbour's look.
    seen_.erase(seen_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  return false;
}

void Breakpoints::clear() {
  points_.clear();
  seen_.clear();
}

// Compares two looks of one breakpoint and words the difference. Rows and times give nullopt here;
// check handles them, since they need the length of the replay.
std::optional<std::string> Breakpoints::hit(const Breakpoint& b, const Seen& before,
                                            const Seen& now) {
  const std::string element = b.gauge + " #" + std::to_string(b.element);
  if (on_element(b.on)) {
    if (!before.element || !now.element) return std::nullopt;  // opened or closed meanwhile
    const ElementLook& was = *before.element;
    const ElementLook& is = *now.element;
    // has_text is compared too: a buffer that appears with empty text is a change although both
    // texts are equal.
    if (b.on == BreakOn::kText && (was.has_text != is.has_text || was.text != is.text)) {
      return "the text of " + element + " became " + text_of(is) + " (was " + text_of(was) + ")";
    }
    if (b.on == BreakOn::kColour && was.colour != is.colour) {
      return "the colour of " + element + " became " + hex_colour(is.colour) + " (was " +
             hex_colour(was.colour) + ")";
    }
    if (b.on == BreakOn::kImage && was.image != is.image) {
      return element + " shows " + image_of(is) + " (was " + image_of(was) + ")";
    }
    return std::nullopt;
  }
  if (b.on == BreakOn::kCrosses) {
    const double v = b.value;
    // The old side is strict and the new side inclusive, so arriving at the value hits and leaving
    // it does not. For 30, going 29, 30, 31 hits once, at 30; going from 31 to 29 hits on the way
    // down. A NaN on either side fails every comparison and hits nothing.
    const bool up = before.value < v && now.value >= v;
    const bool down = before.value > v && now.value <= v;
    if (!up && !down) return std::nullopt;
    return b.target_name + " crossed " + number(v) + ": " + number(before.value) + " then " +
           number(now.value);
  }
  return std::nullopt;
}

// Goes through the whole list even after a hit, so one update can report several and no look is
// left stale.
std::vector<BreakHit> Breakpoints::check(const Looks& now) {
  std::vector<BreakHit> hits;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const Breakpoint& b = points_[i];
    const Seen seen = look(b, now);
    std::optional<std::string> what;
    if (b.on == BreakOn::kRow || b.on == BreakOn::kSeconds) {
      const std::size_t at = row_of(b, now.rows);
      // Only arriving counts: for row 200, a step from 199 hits and staying on 200 does not. The
      // track must be the same as at the last look, so loading another flight that happens to
      // stand on the row is no hit.
      if (now.track != 0 && seen_[i].track == now.track && seen.row == at && seen_[i].row != at) {
        what = "the replay reached row " + std::to_string(at) +
               (b.on == BreakOn::kSeconds ? " (" + number(b.value) + " s)" : "");
      }
    } else {
      what = hit(b, seen_[i], seen);
    }
    if (what) hits.push_back({b.id, *what});
    // Stored whether it hit or not; otherwise one change would be reported again after every
    // update. It also makes an element that has just opened the base for the next comparison.
    seen_[i] = seen;
  }
  return hits;
}

void Breakpoints::rebase(const Looks& now) {
  for (std::size_t i = 0; i < points_.size(); ++i) seen_[i] = look(points_[i], now);
}

}  // namespace gaugehost::serve
