// A workbench session kept as the scenario script that does it again: whatever the page did that
// changed the host (a gauge opened, a value set, a click, a step, a flight chosen or scrubbed, a
// console's commands), in the order the host thread did it, with the host's own updates between
// as `run N`, and the rows of a replay as `replay FLIGHT from S to S`. gaugehost replays the
// script to the same dumps, byte for byte: the host thread is the one place that sees every
// change in order, so it tells this record each one as it does it.
//
// At the end of each step (each thing the page did) the dumps of the open gauges are kept too:
// the script "with expectations" prints them, so that a session becomes a regression test.
//
// Plain values: no host, no HTTP. Only the host thread uses it.

#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gaugehost::serve {

class SessionScript {
 public:
  // Past either, nothing more is kept and the script says so at its end.
  static constexpr std::size_t kMostEntries = 100000;
  static constexpr std::size_t kMostBytes = std::size_t{16} << 20;

  // A flight as the script replays it: its file's path, or, for a flight uploaded to the page,
  // "" and its file name, which the script then reads from beside itself.
  struct Flight {
    std::string path;
    std::string name;
    std::size_t rows = 0;
  };

  // Forgets everything kept and begins anew with the lines that bring a fresh gaugehost to where
  // the host stands now (the modules it loaded).
  void begin(const std::vector<std::string>& lines);
  // A command that does what the page did, and what it printed.
  void line(const std::string& text, const std::string& output = "");
  void comment(const std::string& text);
  // One of the host's own updates; or one that applied row `row` of a flight (by its track id)
  // first, as a replay does.
  void update();
  void row(int track, const Flight& flight, std::size_t row);
  // A step ended: the dumps of the open gauges now, by the name `dump` takes and its text.
  void step(const std::vector<std::pair<std::string, std::string>>& dumps);

  struct Text {
    std::string script;
    std::string output;  // what gaugehost prints replaying it
    std::size_t steps = 0;
    bool full = false;  // the session outgrew what is kept
  };
  // The script so far, with a dump at each step or without, and what it prints.
  Text text(bool expectations) const;
  // Grows with every change kept, so that a reader knows when to ask for the text again.
  std::size_t version() const { return version_; }

 private:
  enum class Kind { kLine, kComment, kExpectation };
  struct Entry {
    Kind kind;
    std::string text;
    std::string output;
  };
  // The rows of one flight replayed one after another since the last entry: [first, end).
  struct Segment {
    int track = 0;
    Flight flight;
    std::size_t first = 0;
    std::size_t end = 0;
  };

  void add(Kind kind, const std::string& text, const std::string& output);
  // The updates since the last entry, as the lines that run them.
  std::vector<std::string> pending() const;
  void flush();

  std::vector<Entry> entries_;
  std::size_t bytes_ = 0;
  bool full_ = false;
  std::size_t steps_ = 0;
  long long plain_updates_ = 0;
  Segment segment_;
  std::set<std::string> commented_;  // uploaded flights whose comment the script has
  std::size_t version_ = 0;
};

}  // namespace gaugehost::serve
