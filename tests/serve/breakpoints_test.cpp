// Breakpoints: each kind hit at the look where its change first shows, and only there; what is
// refused when one is set; and a look after a scrub that is seen, never hit.

#include "host/serve/breakpoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using gaugehost::Target;
using gaugehost::serve::BreakHit;
using gaugehost::serve::BreakOn;
using gaugehost::serve::Breakpoint;
using gaugehost::serve::Breakpoints;
using gaugehost::serve::ElementLook;
using gaugehost::serve::Looks;

// What a gauge shows after one update: a readout #1, an icon #2, BANK, the replay's row.
struct Frame {
  std::string text;
  std::uint32_t colour;
  int image;
  double bank;
  std::size_t row;
};

Looks looks_of(const Frame& f, int track = 1, std::size_t rows = 100) {
  Looks l;
  l.element = [f](const std::string& gauge, int element) -> std::optional<ElementLook> {
    if (gauge != "corvane!us") return std::nullopt;
    if (element == 1) return ElementLook{"string", true, f.text, f.colour, -1};
    if (element == 2) return ElementLook{"icon", false, "", 0, f.image};
    if (element == 0) return ElementLook{"image", false, "", 0, -1};
    return std::nullopt;
  };
  l.value = [f](const Target& t) { return t.index == 80 ? f.bank : 0.0; };
  l.track = track;
  l.row = f.row;
  l.rows = rows;
  return l;
}

Breakpoint on(BreakOn kind, double value = 0) {
  Breakpoint b;
  b.on = kind;
  b.gauge = "corvane!us";
  b.element = kind == BreakOn::kImage ? 2 : 1;
  b.target = {false, 80};
  b.target_name = "BANK";
  b.value = value;
  return b;
}

TEST(Breakpoints, EachHitWhereItsChangeFirstShows) {
  // The looks after successive updates, the first being where the breakpoint is set.
  const std::vector<Frame> frames = {
      {" 1.0", 0x00FF00, 0, 28.0, 10},  {" 1.0", 0x00FF00, 0, 29.5, 11},
      {" 2.0", 0x00FF00, 0, 30.0, 12},  {" 2.0", 0x0000FF, 1, 30.5, 13},
      {" 2.0", 0x0000FF, -1, 29.0, 14}, {" 3.0", 0x0000FF, -1, 29.0, 15},
  };
  const struct {
    Breakpoint b;
    std::vector<int> hits;  // the frames where it is hit
    const char* first;      // what the first hit says
  } cases[] = {
      {on(BreakOn::kText), {2, 5}, "the text of corvane!us #1 became \" 2.0\" (was \" 1.0\")"},
      {on(BreakOn::kColour), {3}, "the colour of corvane!us #1 became 0x0000FF (was 0x00FF00)"},
      {on(BreakOn::kImage), {3, 4}, "corvane!us #2 shows image 1 (was image 0)"},
      {on(BreakOn::kCrosses, 30), {2, 4}, "BANK crossed 30: 29.5 then 30"},
      {on(BreakOn::kCrosses, 29.75), {2, 4}, "BANK crossed 29.75: 29.5 then 30"},
      {on(BreakOn::kCrosses, 28), {}, ""},  // set where it stands: it never crosses
      {on(BreakOn::kRow, 13), {3}, "the replay reached row 13"},
      // 0.7 s lies after row 12 (at 0.667 s) and before row 13: the play head stops after it.
      {on(BreakOn::kSeconds, 0.7), {3}, "the replay reached row 13 (0.7 s)"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Breakpoints points;
    std::string error;
    ASSERT_TRUE(points.add(cases[i].b, looks_of(frames[0]), error)) << "row " << i << ": " << error;
    std::vector<int> hit_at;
    std::string first;
    for (std::size_t f = 1; f < frames.size(); ++f) {
      const std::vector<BreakHit> hits = points.check(looks_of(frames[f]));
      if (hits.empty()) continue;
      hit_at.push_back(static_cast<int>(f));
      if (first.empty()) first = hits[0].what;
    }
    EXPECT_EQ(hit_at, cases[i].hits) << "row " << i << ": " << Breakpoints::describe(cases[i].b);
    EXPECT_EQ(first, cases[i].first) << "row " << i;
  }
}

TEST(Breakpoints, RefusedWhereTheyCannotBeHit) {
  const Frame f{" 1.0", 0, 0, 0, 0};
  const struct {
    Breakpoint b;
    int track;
    const char* error;
  } cases[] = {
      {[] {
         auto b = on(BreakOn::kText);
         b.element = 9;
         return b;
       }(),
       1, "no element #9 in an open gauge corvane!us"},
      {[] {
         auto b = on(BreakOn::kText);
         b.gauge = "corvane!gb";
         return b;
       }(),
       1, "no element #1 in an open gauge corvane!gb"},
      {[] {
         auto b = on(BreakOn::kText);
         b.element = 2;
         return b;
       }(),
       1, "corvane!us #2 is an icon, not a readout"},
      {[] {
         auto b = on(BreakOn::kImage);
         b.element = 0;
         return b;
       }(),
       1, "corvane!us #0 is an image, not an icon"},
      {on(BreakOn::kRow, 5), 0,
       "no flight is loaded: a breakpoint at a row or a time is one of a replay"},
      {on(BreakOn::kCrosses, NAN), 1, "a variable crosses a finite value"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Breakpoints points;
    std::string error;
    EXPECT_FALSE(points.add(cases[i].b, looks_of(f, cases[i].track), error)) << "row " << i;
    EXPECT_EQ(error, cases[i].error) << "row " << i;
    EXPECT_TRUE(points.empty()) << "row " << i;
  }
  Breakpoints full;
  std::string error;
  for (std::size_t i = 0; i < Breakpoints::kMost; ++i) {
    ASSERT_TRUE(full.add(on(BreakOn::kText), looks_of(f), error)) << error;
  }
  EXPECT_FALSE(full.add(on(BreakOn::kText), looks_of(f), error));
  EXPECT_EQ(error, "at most 64 breakpoints are kept");
}

// A scrub runs rows the transport passes over: what they show is seen, and the next update is
// compared with it.
TEST(Breakpoints, AScrubIsSeenNeverHit) {
  Breakpoints points;
  std::string error;
  ASSERT_TRUE(points.add(on(BreakOn::kText), looks_of({" 1.0", 0, 0, 0, 10}), error));
  ASSERT_TRUE(points.add(on(BreakOn::kRow, 50), looks_of({" 1.0", 0, 0, 0, 10}), error));
  points.rebase(looks_of({" 9.0", 0, 0, 0, 50}));  // scrubbed to row 50
  EXPECT_TRUE(points.check(looks_of({" 9.0", 0, 0, 0, 51})).empty());
  ASSERT_TRUE(points.remove(1));
  EXPECT_FALSE(points.remove(1));
  points.rebase(looks_of({" 9.0", 0, 0, 0, 0}));  // back to the start
  std::vector<BreakHit> hits;
  for (std::size_t r = 1; r <= 50 && hits.empty(); ++r)
    hits = points.check(looks_of({"", 0, 0, 0, r}));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, 2);
  EXPECT_EQ(hits[0].what, "the replay reached row 50");
}

}  // namespace
