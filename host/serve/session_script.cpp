/*
 * Turns what happens in a session into script lines, gathering consecutive updates so that a long
 * run becomes one command. Plain updates and replayed rows collect as a pending run; a line, a
 * comment, a step or a change of run flushes it into the entries first, which keeps the script in
 * the order things happened. Reading the text renders the pending run without ending it.
 */
#include "session_script.h"

#include <algorithm>

#include "frame/host_variables.h"
#include "host/scripts/script.h"

namespace gaugehost::serve {
namespace {

constexpr const char* kHeading =
    "# A workbench session kept as a script: gaugehost --modules DIR THIS.scn does it again,\n"
    "# DIR the workbench's modules folder.\n";

// The time a replay command's `from` or `to` names for the update that applies row r: half an
// update before it, so that the command takes exactly that row first (from) or stops before it
// (to), whatever the rounding of the seconds.
std::string seconds_before_row(std::size_t r) {
  return script_number((static_cast<double>(r) - 0.5) / kUpdatesPerSecond);
}

}  // namespace

void SessionScript::begin(const std::vector<std::string>& lines) {
  entries_.clear();
  bytes_ = 0;
  full_ = false;
  steps_ = 0;
  plain_updates_ = 0;
  segment_ = {};
  commented_.clear();
  add(Kind::kComment, kHeading, "");
  for (const std::string& l : lines) add(Kind::kLine, l, "");
}

void SessionScript::add(Kind kind, const std::string& text, const std::string& output) {
  if (full_) return;
  // One place is held back for the closing remark: with kMostEntries at 100, the 99th entry is
  // still kept and the remark becomes the 100th. After that nothing more is added until begin().
  if (entries_.size() + 1 >= kMostEntries || bytes_ + text.size() + output.size() >= kMostBytes) {
    full_ = true;
    entries_.push_back({Kind::kComment,
                        "# The session went on past what the workbench keeps of it: the script "
                        "ends here.",
                        ""});
  } else {
    entries_.push_back({kind, text, output});
    bytes_ += text.size() + output.size();
  }
  ++version_;
}

void SessionScript::line(const std::string& text, const std::string& output) {
  flush();
  add(Kind::kLine, text, output);
}

void SessionScript::comment(const std::string& text) {
  flush();
  add(Kind::kComment, "# " + text, "");
}

void SessionScript::update() {
  // Rows and plain updates are never pending together, so pending() need not know which came
  // first.
  if (segment_.track != 0) flush();
  ++plain_updates_;
  ++version_;
}

void SessionScript::row(int track, const Flight& flight, std::size_t row) {
  // A row extends the segment only if it is the next one of the same track; a jump, a repeated row
  // or another track starts a new replay command.
  const bool goes_on = segment_.track == track && segment_.end == row;
  if (!goes_on) {
    flush();
    if (flight.path.empty() && commented_.insert(flight.name).second) {
      add(Kind::kComment,
          "# " + flight.name +
              " was uploaded to the workbench: this script reads it from its own "
              "folder.",
          "");
    }
    segment_ = {track, flight, row, row};
  }
  segment_.end = row + 1;
  ++version_;
}

void SessionScript::step(const std::vector<std::pair<std::string, std::string>>& dumps) {
  flush();
  ++steps_;
  for (const auto& [name, text] : dumps) add(Kind::kExpectation, "dump " + script_word(name), text);
}

std::vector<std::string> SessionScript::pending() const {
  std::vector<std::string> lines;
  if (segment_.track != 0) {
    const Flight& f = segment_.flight;
    // Rows 10 to 19 of a 50-row flight have first 10 and end 20, giving from 9.5 and to 19.5
    // updates, in seconds. A bound at the flight's own start or end is left out.
    std::string l = "replay " + script_word(f.path.empty() ? f.name : f.path);
    if (segment_.first > 0) l += " from " + seconds_before_row(segment_.first);
    if (segment_.end < f.rows) l += " to " + seconds_before_row(segment_.end);
    lines.push_back(l);
  }
  if (plain_updates_ > 0) lines.push_back("run " + std::to_string(plain_updates_));
  return lines;
}

void SessionScript::flush() {
  // Taken before the run is cleared, since pending() reads it.
  const std::vector<std::string> lines = pending();
  segment_ = {};
  plain_updates_ = 0;
  for (const std::string& l : lines) add(Kind::kLine, l, "");
}

SessionScript::Text SessionScript::text(bool expectations) const {
  Text out;
  for (const Entry& e : entries_) {
    if (e.kind == Kind::kExpectation && !expectations) continue;
    out.script += e.text;
    if (out.script.back() != '\n') out.script += '\n';
    out.output += e.output;
  }
  // Once full, the closing remark stays last.
  if (!full_) {
    for (const std::string& l : pending()) out.script += l + "\n";
  }
  out.steps = steps_;
  out.full = full_;
  return out;
}

}  // namespace gaugehost::serve
