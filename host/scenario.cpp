/*
 * Turns the text of a scenario script into a list of commands and carries them out on a host.
 * parse_scenario reads the script line by line and has parse_command check the arguments, and a
 * replay's flight track is read at that moment too, so syntax errors surface before a module is
 * loaded. run_scenario then makes two passes with separate Runner objects: check() follows module
 * and gauge names through the script, and run() executes the commands. Ramps and progress advance
 * in Runner::update, once per update cycle, whether the cycle comes from a run or a replay.
 * Failures are reported as a false return, with the file and line placed in the caller's error
 * string.
 */
#include "scenario.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace gaugehost {

// The words accepted are decided by the verb table in parse_command, and nothing ties this text to
// it, so a new or changed command has to be entered in both places.
const char* const kCommandHelp =
    "  load PATH                     load a module (relative to the script, or --modules)\n"
    "  unload MODULE                 kill its gauges, call its deinit routine, unload it\n"
    "  datablock on|off              whether modules loaded afterwards get a host data block\n"
    "  gauge NAME [MODULE]           install a gauge and make it the current one\n"
    "  install [NAME]                install a killed gauge again\n"
    "  kill [NAME]                   kill a gauge\n"
    "  set VARIABLE VALUE            set a host variable (token number or name)\n"
    "  word INDEX VALUE              set a word of the host data block (0 to 255)\n"
    "  ramp VARIABLE|wN FROM TO N    move a variable or data-block word N linearly over the\n"
    "                                next N updates\n"
    "  run N                         run N update cycles; the tick counter advances by one each\n"
    "  click X Y                     left click at a pixel of the current gauge\n"
    "  dump [NAME]                   print what a gauge shows\n"
    "  snapshot FILE.png [scale N]   draw the current gauge (Windows build)\n"
    "  replay FILE.csv               one update per row of a flight track\n"
    "  echo TEXT                     print a line\n"
    "  locale NAME                   set the process locale, as a simulator might\n";

namespace {

// Names a script may write instead of a token number. The match is exact, including case, and the
// table is built once, on first use.
const std::map<std::string, uint32_t>& variable_names() {
  static const std::map<std::string, uint32_t> names = {
      {"TICK18", TICK18},
      {"GROUND_ALTITUDE", GROUND_ALTITUDE},
      {"CLOCK_HOUR", CLOCK_HOUR},
      {"CLOCK_MINUTE", CLOCK_MINUTE},
      {"CLOCK_SECOND", CLOCK_SECOND},
  };
  return names;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// Accepts a number only if the whole word is used up, so "12x" fails. from_chars ignores the
// process locale, so the decimal point stays a point even after a locale command.
bool parse_double(const std::string& word, FLOAT64& out) {
  const char* begin = word.data();
  const char* end = begin + word.size();
  // from_chars does not take a leading plus sign, so it is stepped over here and "+2.5" reads as
  // 2.5.
  if (begin != end && *begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, out);
  return result.ec == std::errc() && result.ptr == end;
}

// Decimal digits with an optional minus sign, and nothing left over: "0x10" stops at the x and is
// refused, as are "1.0" and "+1". A value too large for long long fails as well.
bool parse_integer(const std::string& word, long long& out) {
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, out);
  return result.ec == std::errc() && result.ptr == end;
}

// Both kinds of slash count, so "flights/a.txt" and "flights\a.txt" give "flights". A bare file
// name gives ".", which keeps later joins relative to the working folder.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A path that starts with a slash or a drive letter such as "C:" is taken as it stands; otherwise
// it is placed under folder.
std::string joined(const std::string& folder, const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':') ||
      folder.empty()) {
    return path;
  }
  return folder + "/" + path;
}

// Fails only when the file cannot be opened; an empty file gives an empty string and true. Binary
// mode leaves carriage returns in the text, and strip_comment removes them at the line ends.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

// Cuts at the first '#', wherever it stands, so the text of an echo cannot contain one. Blanks at
// the end go too, along with the carriage return that getline leaves on lines ending in CR LF.
// Leading blanks stay.
std::string strip_comment(const std::string& line) {
  std::string s = line.substr(0, line.find('#'));
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// The place of the line being parsed. error refers to the caller's string, so a message written
// here reaches the caller directly.
struct LineReader {
  std::string file;
  int line;
  std::string& error;

  // Returns false in every case, so that a parser can report and leave in one statement: return
  // at.fail(...).
  bool fail(const std::string& message) {
    error = file + ":" + std::to_string(line) + ": " + message;
    return false;
  }
};

// Fills c from the words of one line. w must not be empty, and scenario.folder must already be
// set, because replay resolves its file against it. The fields of Command are shared between
// verbs: index is a variable token or a word number, and on is the datablock switch or, for a
// ramp, the mark of a data-block word.
bool parse_command(const std::vector<std::string>& w, LineReader& at, const Scenario& scenario,
                   Command& c) {
  static const std::map<std::string, Verb> verbs = {
      {"load", Verb::kLoad},         {"unload", Verb::kUnload},   {"datablock", Verb::kDataBlock},
      {"gauge", Verb::kGauge},       {"install", Verb::kInstall}, {"kill", Verb::kKill},
      {"set", Verb::kSet},           {"word", Verb::kWord},       {"ramp", Verb::kRamp},
      {"run", Verb::kRun},           {"click", Verb::kClick},     {"dump", Verb::kDump},
      {"snapshot", Verb::kSnapshot}, {"replay", Verb::kReplay},   {"echo", Verb::kEcho},
      {"locale", Verb::kLocale},
  };
  const auto found = verbs.find(w[0]);
  if (found == verbs.end()) return at.fail("unknown command '" + w[0] + "'");
  c.verb = found->second;
  c.line = at.line;
  const std::size_t args = w.size() - 1;
  // These helpers return true when the argument is good and otherwise the false of at.fail, so
  // they can be chained with && and the first bad argument is the one reported.
  auto expect = [&](bool ok, const char* usage) {
    return ok || at.fail(std::string("expected ") + usage);
  };
  auto variable = [&](const std::string& word) {
    const auto token = parse_variable(word);
    if (!token) return at.fail("expected a variable token or name, not '" + word + "'");
    c.index = *token;
    return true;
  };
  auto number = [&](const std::string& word, FLOAT64& out) {
    return parse_double(word, out) || at.fail("expected a number, not '" + word + "'");
  };
  // Stores the count in c.count, which parse_scenario adds to the total behind the progress line.
  // Zero is allowed.
  auto updates = [&](const std::string& word) {
    if (!parse_integer(word, c.count) || c.count < 0 || c.count > 100000000) {
      return at.fail("expected a number of updates from 0 to 100000000, not '" + word + "'");
    }
    return true;
  };

  switch (c.verb) {
    case Verb::kLoad:
    case Verb::kUnload:
    case Verb::kLocale:
      // The usage text is a temporary that lives until the end of this condition, long enough for
      // expect to copy it into the message.
      if (!expect(args == 1, (w[0] + (c.verb == Verb::kLoad     ? " PATH"
                                      : c.verb == Verb::kUnload ? " MODULE"
                                                                : " NAME"))
                                 .c_str())) {
        return false;
      }
      c.text = w[1];
      return true;
    case Verb::kDataBlock:
      if (!expect(args == 1 && (w[1] == "on" || w[1] == "off"), "datablock on|off")) return false;
      c.on = w[1] == "on";
      return true;
    case Verb::kGauge:
      if (!expect(args == 1 || args == 2, "gauge NAME [MODULE]")) return false;
      c.text = w[1];
      if (args == 2) c.module = w[2];
      return true;
    case Verb::kInstall:
    case Verb::kKill:
    case Verb::kDump:
      if (!expect(args <= 1, (w[0] + " [NAME]").c_str())) return false;
      if (args == 1) c.text = w[1];
      return true;
    case Verb::kSet:
      if (!expect(args == 2, "set VARIABLE VALUE")) return false;
      return variable(w[1]) && number(w[2], c.value);
    case Verb::kWord: {
      if (!expect(args == 2, "word INDEX VALUE")) return false;
      long long index = 0;
      long long value = 0;
      if (!parse_integer(w[1], index) || index < 0 ||
          index >= static_cast<long long>(kDataBlockWords)) {
        return at.fail("expected a word index from 0 to 255, not '" + w[1] + "'");
      }
      if (!parse_integer(w[2], value) || value < -2147483648LL || value > 2147483647LL) {
        return at.fail("expected a signed 32-bit word value, not '" + w[2] + "'");
      }
      c.index = static_cast<uint32_t>(index);
      c.value = static_cast<FLOAT64>(value);
      return true;
    }
    case Verb::kRamp: {
      if (!expect(args == 4, "ramp VARIABLE FROM TO UPDATES")) return false;
      long long word = 0;
      // A 'w' followed by a whole number means a data-block word, so "w12" is word 12 and "w256"
      // is refused as out of range. Other spellings are tried as a variable.
      if (w[1].size() > 1 && w[1][0] == 'w' && parse_integer(w[1].substr(1), word)) {
        if (word < 0 || word >= static_cast<long long>(kDataBlockWords)) {
          return at.fail("expected a data-block word w0 to w255, not '" + w[1] + "'");
        }
        c.on = true;  // a data-block word rather than a variable
        c.index = static_cast<uint32_t>(word);
      } else if (!variable(w[1])) {
        return false;
      }
      // Checked from left to right: value is where the ramp starts, target where it ends, count
      // how many updates it takes.
      return number(w[2], c.value) && number(w[3], c.target) && updates(w[4]);
    }
    case Verb::kRun:
      if (!expect(args == 1, "run UPDATES")) return false;
      return updates(w[1]);
    case Verb::kClick: {
      if (!expect(args == 2, "click X Y")) return false;
      long long x = 0;
      long long y = 0;
      if (!parse_integer(w[1], x) || !parse_integer(w[2], y) || x < -100000 || x > 100000 ||
          y < -100000 || y > 100000) {
        return at.fail("expected a pixel point X Y, not '" + w[1] + " " + w[2] + "'");
      }
      c.x = static_cast<int>(x);
      c.y = static_cast<int>(y);
      return true;
    }
    case Verb::kSnapshot: {
      if (!expect(args == 1 || (args == 3 && w[2] == "scale"), "snapshot FILE.png [scale N]")) {
        return false;
      }
      // At least one character must stand before the extension, so "a.png" is the shortest name
      // accepted. The comparison is case-sensitive.
      if (w[1].size() < 5 || w[1].substr(w[1].size() - 4) != ".png") {
        return at.fail("expected a snapshot file name ending in .png, not '" + w[1] + "'");
      }
      c.text = w[1];
      if (args == 3) {
        long long scale = 0;
        if (!parse_integer(w[3], scale) || scale < 1 || scale > 8) {
          return at.fail("expected a scale from 1 to 8, not '" + w[3] + "'");
        }
        c.scale = static_cast<int>(scale);
      }
      return true;
    }
    case Verb::kReplay: {
      if (!expect(args == 1, "replay FILE.csv")) return false;
      c.text = w[1];
      // Tracks are found relative to the script even when a modules folder is set; that option
      // affects load paths alone.
      const std::string path = joined(scenario.folder, w[1]);
      std::string text;
      if (!read_file(path, text)) return at.fail("cannot read flight track " + path);
      // The command keeps the parsed track, so the run does not open the file again.
      c.track = std::make_shared<Track>();
      std::string track_error;
      if (!parse_track(path, text, *c.track, track_error)) {
        return at.fail("bad flight track: " + track_error);
      }
      // One update per row, which lets a replay count towards the total just as a run does.
      c.count = static_cast<long long>(c.track->rows.size());
      return true;
    }
    case Verb::kEcho:
      return true;  // the text is taken from the line itself
  }
  return at.fail("unknown command");
}

}  // namespace

// Names are tried first, then a decimal token from 1 to 4294967295. Zero and negative numbers give
// nullopt.
std::optional<uint32_t> parse_variable(const std::string& word) {
  const auto named = variable_names().find(word);
  if (named != variable_names().end()) return named->second;
  long long token = 0;
  if (parse_integer(word, token) && token > 0 && token <= 0xFFFFFFFFLL) {
    return static_cast<uint32_t>(token);
  }
  return std::nullopt;
}

// Reads comma-separated text in which the first line that is not blank or a comment names the
// columns and the later ones are rows. A header without rows is valid and replays as no updates.
// On failure out may hold the part read so far.
bool parse_track(const std::string& path, const std::string& text, Track& out, std::string& error) {
  out = Track{};
  out.path = path;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  bool header = true;
  while (std::getline(in, raw)) {
    // Skipped lines are counted too, so the number in a message matches the file.
    ++line;
    const std::string s = strip_comment(raw);
    if (s.find_first_not_of(" \t") == std::string::npos) continue;
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Splits at each comma and trims the cells. Empty cells are kept, also after a final comma:
    // "1,,3," gives four cells, "1", "", "3" and "".
    while (true) {
      const std::size_t comma = s.find(',', start);
      std::string cell =
          s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      const std::size_t first = cell.find_first_not_of(" \t");
      const std::size_t last = cell.find_last_not_of(" \t");
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    LineReader at{path, line, error};
    if (header) {
      for (const std::string& cell : cells) {
        Track::Column column;
        long long index = 0;
        // Only w0 to w255 pass as words. Something like "w300" falls through to parse_variable,
        // which refuses it, and gets the general message about columns.
        if (cell.size() > 1 && cell[0] == 'w' && parse_integer(cell.substr(1), index) &&
            index >= 0 && index < static_cast<long long>(kDataBlockWords)) {
          column.word = true;
          column.index = static_cast<uint32_t>(index);
        } else if (const auto token = parse_variable(cell)) {
          column.index = *token;
        } else {
          return at.fail(
              "expected a column of a variable token or name, or wN for data-block "
              "word N, not '" +
              cell + "'");
        }
        out.columns.push_back(column);
      }
      header = false;
      continue;
    }
    // Keeping each row as long as the header is what lets the replay use the cell's position as an
    // index into columns.
    if (cells.size() != out.columns.size()) {
      return at.fail("expected " + std::to_string(out.columns.size()) + " cells, not " +
                     std::to_string(cells.size()));
    }
    std::vector<std::optional<FLOAT64>> row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].empty()) {
        // An empty cell means no new value for that column in this update, which is different from
        // writing 0.
        row.push_back(std::nullopt);
        continue;
      }
      FLOAT64 value = 0;
      if (!parse_double(cells[i], value)) {
        return at.fail("expected a number in column " + std::to_string(i + 1) + ", not '" +
                       cells[i] + "'");
      }
      // A word column takes whole numbers only: 3.0 passes and 2.5 is refused. The replay can then
      // convert the cell without rounding.
      if (out.columns[i].word && (value != static_cast<FLOAT64>(static_cast<long long>(value)) ||
                                  value < -2147483648.0 || value > 2147483647.0)) {
        return at.fail("expected a signed 32-bit word value in column " + std::to_string(i + 1) +
                       ", not '" + cells[i] + "'");
      }
      row.push_back(value);
    }
    out.rows.push_back(std::move(row));
  }
  if (header) {
    error = path + ":1: expected a header row naming the columns";
    return false;
  }
  return true;
}

// Replaces out entirely. The folder is set before the first command is parsed because a replay
// needs it at once. Parsing stops at the first bad line, and out then holds the commands before
// it.
bool parse_scenario(const std::string& path, const std::string& text, Scenario& out,
                    std::string& error) {
  out = Scenario{};
  out.path = path;
  out.folder = folder_of(path);
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string s = strip_comment(raw);
    const std::vector<std::string> words = split_words(s);
    if (words.empty()) continue;
    LineReader at{path, line, error};
    Command c;
    if (!parse_command(words, at, out, c)) return false;
    if (c.verb == Verb::kEcho) {
      // The text is taken from the line rather than from the split words, so that spacing inside
      // it survives: "  echo  a   b" prints "a   b". Only blanks come before the first word, so
      // the first "echo" found is the command itself.
      const std::size_t start = s.find("echo") + 4;
      const std::size_t first = s.find_first_not_of(" \t", start);
      c.text = first == std::string::npos ? "" : s.substr(first);
    }
    if (c.verb == Verb::kRun || c.verb == Verb::kReplay) out.total_updates += c.count;
    out.commands.push_back(std::move(c));
  }
  return true;
}

namespace {

// One pass over a parsed scenario. It holds references to everything it is given, so the scenario,
// host, options, stream and error string must outlive it.
class Runner {
 public:
  Runner(const Scenario& scenario, Host& host, const RunOptions& options, std::ostream& out,
         std::string& error)
      : scenario_(scenario), host_(host), options_(options), out_(out), error_(error) {}

  bool check();
  bool run();

 private:
  // A linear move of one target. done counts from 0 to updates; a finished ramp stays in the list
  // and is skipped until stop_ramps removes it. word is part of the target's identity, since word
  // 5 and variable 5 are different things.
  struct Ramp {
    bool word;
    uint32_t index;
    FLOAT64 from;
    FLOAT64 to;
    long long updates;
    long long done;
  };

  // Sets a variable or data-block word; a word takes the nearest whole number that fits.
  void put(bool word, uint32_t index, FLOAT64 value) {
    if (!word) {
      host_.set_var(index, value);
      return;
    }
    // In the default rounding mode halves go to the even neighbour, so 2.5 becomes 2 and 7.5
    // becomes 8. Values beyond the 32-bit range are held at its ends before the cast, which could
    // not represent them.
    const FLOAT64 rounded = std::nearbyint(value);
    host_.set_word(index, rounded >= 2147483647.0    ? 2147483647
                          : rounded <= -2147483648.0 ? -2147483647 - 1
                                                     : static_cast<int32_t>(rounded));
  }
  // A value set by hand, or a new ramp, ends any ramp still moving it.
  void stop_ramps(bool word, uint32_t index) {
    std::erase_if(ramps_, [&](const Ramp& r) { return r.word == word && r.index == index; });
  }

  // message may be error_ itself, as after a failed load. That works because the whole new text is
  // built before it is assigned.
  bool fail(const Command& c, const std::string& message) {
    error_ = scenario_.path + ":" + std::to_string(c.line) + ": " + message;
    return false;
  }
  std::string load_path(const Command& c) const {
    return joined(options_.modules_folder.empty() ? scenario_.folder : options_.modules_folder,
                  c.text);
  }
  Gauge* named_gauge(const Command& c);
  bool execute(const Command& c);
  void update();

  const Scenario& scenario_;
  Host& host_;
  const RunOptions& options_;
  std::ostream& out_;
  std::string& error_;
  // Null until a gauge command succeeds and again once its module is unloaded. Killing the gauge
  // leaves it current, so a plain install can bring it back.
  Gauge* current_ = nullptr;
  std::vector<Ramp> ramps_;
  long long updates_done_ = 0;
  int last_percent_ = -1;
};

// Walks the script with module and gauge names only, loading each module once to learn its
// gauges, so that a missing module or gauge stops the run before it starts.
bool Runner::check() {
  std::map<std::string, std::vector<std::string>> gauges_of;  // module name -> gauge names
  std::vector<std::string> loaded;                            // in load order
  // Keys have the form module/gauge. A kill does not take its key out, so the set means opened
  // since the module was loaded, and an install after a kill passes the check.
  std::set<std::string> installed;
  std::string current;
  for (const Command& c : scenario_.commands) {
    switch (c.verb) {
      case Verb::kLoad: {
        const std::string path = load_path(c);
        // The module is really loaded, since its gauge names are known only from the module. It is
        // unloaded again below, so the check leaves none of the script's modules loaded behind it.
        Module* m = host_.load(path, error_);
        if (m == nullptr) return fail(c, error_);
        std::vector<std::string> names;
        for (GAUGEHDR* h : m->gauges) names.push_back(h->gauge_name ? h->gauge_name : "");
        // The names are copied into strings before the unload, because m must not be used after
        // it.
        const std::string name = m->name;
        host_.unload(m);
        if (gauges_of.count(name) != 0) return fail(c, "module " + name + " is already loaded");
        gauges_of[name] = names;
        loaded.push_back(name);
        break;
      }
      case Verb::kUnload: {
        if (gauges_of.count(c.text) == 0) return fail(c, "no module " + c.text + " is loaded");
        // Forgetting the module's gauges makes a later click or dump that relies on them fail here
        // instead of during the run.
        for (const std::string& g : gauges_of[c.text]) {
          installed.erase(c.text + "/" + g);
          if (current == c.text + "/" + g) current.clear();
        }
        gauges_of.erase(c.text);
        break;
      }
      case Verb::kGauge: {
        std::string owner;
        for (const std::string& m : loaded) {
          // loaded keeps the names of unloaded modules, so presence in gauges_of is what tells
          // whether a module still counts.
          if (gauges_of.count(m) == 0 || (!c.module.empty() && m != c.module)) continue;
          for (const std::string& g : gauges_of[m]) {
            // With no module given, the first one in load order that has the gauge is taken; later
            // matches are ignored.
            if (g == c.text && owner.empty()) owner = m;
          }
        }
        if (owner.empty()) {
          return fail(c, "no loaded module has a gauge '" + c.text + "'" +
                             (c.module.empty() ? "" : " (in module " + c.module + ")"));
        }
        current = owner + "/" + c.text;
        installed.insert(current);
        break;
      }
      case Verb::kInstall:
      case Verb::kKill:
      case Verb::kDump: {
        std::string target = current;
        if (!c.text.empty()) {
          target.clear();
          for (const std::string& key : installed) {
            if (key.substr(key.find('/') + 1) == c.text) target = key;
          }
          if (target.empty() && c.verb != Verb::kInstall) {
            return fail(c, "no gauge '" + c.text + "' has been opened");
          }
          if (target.empty()) {
            return fail(c, "gauge '" + c.text + "' was never opened; use: gauge " + c.text);
          }
        }
        // Reached with an empty target only when the command named no gauge, since a name that was
        // not found has already returned above.
        if (target.empty()) return fail(c, "no current gauge; open one with: gauge NAME");
        break;
      }
      case Verb::kClick:
        if (current.empty()) return fail(c, "no current gauge to click; open one with: gauge NAME");
        break;
      case Verb::kSnapshot:
        // The run calls this function without testing it, and calling an empty std::function
        // throws, so this test has to come first.
        if (!options_.snapshot) return fail(c, "snapshots need the Windows build of gaugehost");
        if (current.empty()) return fail(c, "no current gauge to draw; open one with: gauge NAME");
        break;
      // The name is not tried in this pass; a locale that is not available stops the run at its
      // own command.
      case Verb::kLocale:
        break;
      default:
        break;
    }
  }
  return true;
}

// Without a name this is the current gauge, which may be null. With one, the loaded modules are
// searched and the first match wins, whether or not it was opened; refusing gauges that were never
// opened is left to check(). Callers must handle null.
Gauge* Runner::named_gauge(const Command& c) {
  if (c.text.empty()) return current_;
  for (const auto& m : host_.modules()) {
    for (GAUGEHDR* h : m->gauges) {
      if (h->gauge_name && c.text == h->gauge_name) return host_.gauge(m.get(), c.text);
    }
  }
  return nullptr;
}

// Ramps move before the host updates, so the gauges see the new values in the same cycle.
void Runner::update() {
  for (Ramp& r : ramps_) {
    // Skips finished ramps, and also keeps a ramp over 0 updates away from the division below.
    if (r.done >= r.updates) continue;
    ++r.done;
    // Computed from the start value each time, so rounding errors do not add up. A ramp from 0 to
    // 10 over 4 updates gives 2.5, 5, 7.5 and 10; on a word that is 2, 5, 8 and 10.
    put(r.word, r.index,
        r.from + (r.to - r.from) * static_cast<FLOAT64>(r.done) / static_cast<FLOAT64>(r.updates));
  }
  host_.update_cycle();
  ++updates_done_;
  if (options_.progress && scenario_.total_updates > 0) {
    // On a terminal one line redrawn at every percent; in a log a line every tenth.
    const int step = options_.progress_on_terminal ? 1 : 10;
    const int percent = static_cast<int>(updates_done_ * 100 / scenario_.total_updates);
    // Prints when a new step is reached. With a step of 10 and 50 updates in all, update 1 prints
    // 2% and the next line comes at update 5 with 10%. The test for a negative value is needed for
    // the first line, because -1 / 10 is 0 and would look like the step already shown.
    if (percent / step != last_percent_ / step || last_percent_ < 0) {
      last_percent_ = percent;
      std::fprintf(stderr,
                   options_.progress_on_terminal ? "\r[%3d%%] update %lld of %lld"
                                                 : "[%3d%%] update %lld of %lld\n",
                   percent, updates_done_, scenario_.total_updates);
      // The redrawn line has no line end of its own, so the last update adds one to keep later
      // output off it.
      if (options_.progress_on_terminal && updates_done_ == scenario_.total_updates) {
        std::fprintf(stderr, "\n");
      }
      std::fflush(stderr);
    }
  }
}

// Carries out one command on the host. The commands that depend on a module or gauge test for it
// again here, as the check worked from names and not from the host's own objects.
bool Runner::execute(const Command& c) {
  switch (c.verb) {
    case Verb::kLoad:
      if (host_.load(load_path(c), error_) == nullptr) return fail(c, error_);
      return true;
    case Verb::kUnload: {
      Module* m = host_.module_named(c.text);
      if (m == nullptr) return fail(c, "no module " + c.text + " is loaded");
      // Done before the unload, while the gauge can still be asked for its module; otherwise
      // current_ would keep pointing into a module that is gone.
      if (current_ != nullptr && current_->module == m) current_ = nullptr;
      host_.unload(m);
      return true;
    }
    case Verb::kDataBlock:
      host_.supply_data_block(c.on);
      return true;
    case Verb::kGauge: {
      for (const auto& m : host_.modules()) {
        if (!c.module.empty() && m->name != c.module) continue;
        // A null result means this module has no such gauge, and the search goes on with the next
        // one.
        if (Gauge* g = host_.gauge(m.get(), c.text)) {
          host_.install(g);
          current_ = g;
          return true;
        }
      }
      return fail(c, "no loaded module has a gauge '" + c.text + "'");
    }
    case Verb::kInstall:
    case Verb::kKill: {
      Gauge* g = named_gauge(c);
      if (g == nullptr) return fail(c, "no such gauge");
      if (c.verb == Verb::kInstall) {
        host_.install(g);
      } else {
        host_.kill(g);
      }
      return true;
    }
    case Verb::kSet:
      stop_ramps(false, c.index);
      host_.set_var(c.index, c.value);
      return true;
    case Verb::kWord:
      stop_ramps(true, c.index);
      // The cast is exact: parse_command accepted only whole numbers within 32 bits.
      host_.set_word(c.index, static_cast<int32_t>(c.value));
      return true;
    case Verb::kRamp:
      stop_ramps(c.on, c.index);
      // The start value is set at once, so it is in force before the next update, which already
      // moves one step on. With N of 0 the target simply stays at FROM.
      put(c.on, c.index, c.value);
      ramps_.push_back({c.on, c.index, c.value, c.target, c.count, 0});
      return true;
    case Verb::kRun:
      for (long long i = 0; i < c.count; ++i) update();
      return true;
    case Verb::kReplay:
      for (const auto& row : c.track->rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
          // Leaves the variable or word at whatever it held before this row.
          if (!row[i]) continue;
          const Track::Column& column = c.track->columns[i];
          if (column.word) {
            host_.set_word(column.index, static_cast<int32_t>(*row[i]));
          } else {
            host_.set_var(column.index, *row[i]);
          }
        }
        // The row is complete before the cycle runs. A ramp still under way moves inside this
        // call, after the row, so for the same target the ramp's value is the one the host sees.
        update();
      }
      return true;
    case Verb::kClick:
      if (current_ == nullptr) return fail(c, "no current gauge");
      host_.click(current_, c.x, c.y);
      return true;
    case Verb::kDump: {
      Gauge* g = named_gauge(c);
      if (g == nullptr) return fail(c, "no such gauge");
      out_ << host_.dump(g);
      return true;
    }
    case Verb::kSnapshot: {
      if (current_ == nullptr) return fail(c, "no current gauge");
      std::string reason;
      if (!options_.snapshot(host_, *current_, c.text, c.scale, reason)) return fail(c, reason);
      return true;
    }
    case Verb::kEcho:
      out_ << c.text << "\n";
      return true;
    case Verb::kLocale:
      // This changes the locale of the whole process and is not undone, so it also holds for the
      // commands that follow.
      if (std::setlocale(LC_ALL, c.text.c_str()) == nullptr) {
        return fail(c, "the locale '" + c.text + "' is not available here");
      }
      return true;
  }
  return fail(c, "unknown command");
}

// Stops at the first failing command; what the earlier ones did to the host and wrote to the
// stream stays.
bool Runner::run() {
  for (const Command& c : scenario_.commands) {
    if (!execute(c)) return false;
  }
  out_.flush();
  return true;
}

}  // namespace

bool run_scenario(const Scenario& scenario, Host& host, const RunOptions& options,
                  std::ostream& out, std::string& error) {
  Runner checker(scenario, host, options, out, error);
  if (!checker.check()) return false;
  // A new Runner gives the run its own ramps, current gauge and progress count.
  Runner runner(scenario, host, options, out, error);
  return runner.run();
}

}  // namespace gaugehost
