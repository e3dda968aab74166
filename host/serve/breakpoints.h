// Breakpoints: where the host thread stops the updates. A readout's text or colour changes, a
// variable crosses a value, an icon shows another image, or a replay reaches a row or a time.
// The host thread looks after every update it runs (so a stop is never an update late, at any
// pace), and stops the updates once any is hit; what hit, and how, is said in words for the
// console.
//
// Plain values: the host thread hands what it sees (Looks), so that no host is needed here.

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/scripts/script.h"

namespace gaugehost::serve {

enum class BreakOn {
  kText,     // a readout's text changes
  kColour,   // a readout's colour changes
  kImage,    // an icon shows another image (or none)
  kCrosses,  // a variable (or a data-block word) reaches a value from either side
  kRow,      // a replay reaches a row: the play head shows it, as a scrub to it does
  kSeconds,  // a replay reaches a time: the row the play head shows at it
};

struct Breakpoint {
  int id = 0;
  BreakOn on = BreakOn::kText;
  std::string gauge;  // "module!gauge", for an element's breakpoint
  int element = -1;   // by tree index, as a dump counts
  Target target;      // for kCrosses
  std::string target_name;
  double value = 0;  // kCrosses: the value; kRow: the row; kSeconds: the time
};

// An element as a breakpoint sees it.
struct ElementLook {
  std::string kind;  // "string", "icon", "image"
  bool has_text = false;
  std::string text;
  std::uint32_t colour = 0;
  int image = -1;
};

// What the host shows after an update, as the host thread hands it.
struct Looks {
  // An element of an open gauge; nullopt if the gauge is not open or has no such element.
  std::function<std::optional<ElementLook>(const std::string& gauge, int element)> element;
  std::function<double(const Target&)> value;
  int track = 0;  // the replay's track, 0 for none
  std::size_t row = 0;
  std::size_t rows = 0;
};

// A breakpoint hit, in words: "corvane!us #12 text \"  45.0\" became \"  46.0\"".
struct BreakHit {
  int id = 0;
  std::string what;
};

class Breakpoints {
 public:
  static constexpr std::size_t kMost = 64;

  // Adds a breakpoint from where the host stands now (a change is a change from now on); its id,
  // or nullopt with why (too many, an element the gauge does not have, a row past the replay).
  std::optional<int> add(Breakpoint b, const Looks& now, std::string& error);
  bool remove(int id);
  void clear();
  const std::vector<Breakpoint>& list() const { return points_; }
  bool empty() const { return points_.empty(); }

  // After an update the host thread ran as the transport runs them: every breakpoint hit since
  // the last look.
  std::vector<BreakHit> check(const Looks& now);
  // After anything else that changed what the host shows (a scrub, a reset): seen, never hit,
  // so that the next update compares with what is there now.
  void rebase(const Looks& now);

  // A breakpoint in words: "text of corvane!us #12", "BANK crosses 30", "row 200 of the replay".
  static std::string describe(const Breakpoint& b);

 private:
  struct Seen {
    std::optional<ElementLook> element;
    double value = 0;
    std::size_t row = 0;
    int track = 0;
  };
  static Seen look(const Breakpoint& b, const Looks& now);
  static std::optional<std::string> hit(const Breakpoint& b, const Seen& before, const Seen& now);

  std::vector<Breakpoint> points_;
  std::vector<Seen> seen_;
  int next_id_ = 1;
};

}  // namespace gaugehost::serve
