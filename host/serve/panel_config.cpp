/*
 * Turns the text of a panel configuration into a list of windows, each with its title, background
 * and gauges, or into one message naming the faulty lines. parse_panel_config cuts the text into
 * lines and read_line sends each to the reader for the current section, which the last heading set
 * in the shared Reading. Reading refers to the caller's own vector, so the window being filled is
 * its last element and a gauge or background row needs an accepted window heading before it.
 * Titles wait until the last line has been read. Reading goes on after a problem, but a single one
 * empties the result.
 */
#include "panel_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

namespace gaugehost::serve {
namespace {

std::string trimmed(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return std::string(s.substr(begin, end - begin));
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "prefix" followed by one or more digits and nothing else, case aside.
bool numbered(const std::string& word, const std::string& prefix) {
  // Only the word is lowered, so the prefix must be passed in lower case. "Window00" matches
  // "window"; "window" alone is too short, and "window titles" fails on its space.
  if (word.size() <= prefix.size() || lowered(word.substr(0, prefix.size())) != prefix) {
    return false;
  }
  return std::all_of(word.begin() + static_cast<std::ptrdiff_t>(prefix.size()), word.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// A whole number within [min, max], compared as it is read: nothing out of range is ever held in
// an int, so no arithmetic on it can overflow.
bool parse_bounded(const std::string& word, int min, int max, int& out) {
  const char* begin = word.data();
  const char* end = begin + word.size();
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over here.
  if (begin != end && *begin == '+') ++begin;
  long long v = 0;
  const auto result = std::from_chars(begin, end, v);
  // Stopping short of the end refuses "12px", and digits too many for a long long come back as an
  // error code. On failure out keeps the value it had.
  if (result.ec != std::errc() || result.ptr != end || begin == end || v < min || v > max) {
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

// An optional sign and digits, of any length.
bool is_whole_number(const std::string& word) {
  const std::size_t digits = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
  return word.size() > digits &&
         std::all_of(word.begin() + static_cast<std::ptrdiff_t>(digits), word.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Gives one part more than there are commas, empty ones included: "a,,b" gives "a", "" and "b",
// and an empty value gives one empty part. A trailing comma in a gauge row therefore counts as an
// empty width or height and is refused.
std::vector<std::string> split_commas(const std::string& value) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = value.find(',', start);
    parts.push_back(trimmed(std::string_view(value).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Since '!' is not among the characters allowed, "a!b!c", split at its first '!', is refused for
// the gauge name "b!c".
bool name_ok(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// One gaugeNN= row's value: "module!gauge, x, y[, width[, height]]"; "" or why it is not one.
std::string read_gauge_row(const std::string& value, PanelGauge& g) {
  const std::vector<std::string> parts = split_commas(value);
  const std::string usage = "expected gaugeNN=module!gauge, x, y[, width[, height]]";
  if (parts.size() < 3 || parts.size() > 5) return usage;
  const std::size_t bang = parts[0].find('!');
  if (bang == std::string::npos) return usage;
  g.module = trimmed(std::string_view(parts[0]).substr(0, bang));
  g.gauge = trimmed(std::string_view(parts[0]).substr(bang + 1));
  if (!name_ok(g.module) || !name_ok(g.gauge)) {
    return "expected a module and a gauge name of letters, digits, _ and -, not '" + parts[0] + "'";
  }
  // Checked before the range so that each mistake gets its own message: "1.5" is not a whole
  // number, while 99999999999 is one but lies out of range.
  if (!is_whole_number(parts[1]) || !is_whole_number(parts[2])) {
    return "expected whole numbers for x and y";
  }
  if (!parse_bounded(parts[1], -kMaxPanelCoordinate, kMaxPanelCoordinate, g.x) ||
      !parse_bounded(parts[2], -kMaxPanelCoordinate, kMaxPanelCoordinate, g.y)) {
    return "expected x and y within " + std::to_string(kMaxPanelCoordinate);
  }
  // Part 3 is the width and part 4 the height. One left out keeps the value PanelGauge starts
  // with; a 0 written out is refused.
  for (std::size_t i = 3; i < parts.size(); ++i) {
    int size = 0;
    if (!parse_bounded(parts[i], 1, kMaxPanelCoordinate, size)) {
      return "expected a width and height from 1 to " + std::to_string(kMaxPanelCoordinate);
    }
    (i == 3 ? g.width : g.height) = size;
  }
  return "";
}

// A row of [Window Titles], WindowNN=title, kept until every window has been read.
struct TitleRow {
  std::string window;
  std::string title;
  int line = 0;
};

// Titles may come before or after the windows they name, but only for windows there are.
bool give_title(const TitleRow& t, std::vector<PanelWindow>& windows) {
  const auto named = std::find_if(windows.begin(), windows.end(), [&](const PanelWindow& w) {
    return lowered(w.name) == lowered(t.window);
  });
  if (named == windows.end()) return false;
  named->title = t.title;
  return true;
}

// What a section's key=value row adds: a window's background or gauge, or a title.
enum class Section { kOther, kWindow, kTitles };

}  // namespace

namespace {

// The problems of a configuration, each with its line; past kMostProblems, only how many more.
class Problems {
 public:
  static constexpr std::size_t kMostProblems = 20;
  void add(int line, const std::string& what) {
    // Counting goes on after the text stops growing: 23 problems give 20 messages and "; and 3
    // more".
    if (++count_ <= kMostProblems) {
      text_ += (text_.empty() ? "line " : "; line ") + std::to_string(line) + ": " + what;
    }
  }
  bool any() const { return count_ > 0; }
  std::string text() const {
    if (count_ <= kMostProblems) return text_;
    return text_ + "; and " + std::to_string(count_ - kMostProblems) + " more";
  }

 private:
  std::string text_;
  std::size_t count_ = 0;
};

// What a configuration's lines build up as they are read.
struct Reading {
  std::vector<PanelWindow>& windows;
  Problems problems;
  Section section = Section::kOther;
  std::vector<TitleRow> titles;
  bool too_many_windows = false;
  bool too_many_gauges = false;  // in the window being read
};

void read_section_line(const std::string& line, int number, Reading& r) {
  // Set before any check, so that the rows under a refused heading are skipped rather than added
  // to the window before it.
  r.section = Section::kOther;  // [Views], ..., and a section that cannot be read: read past
  // A lone "[" fails here too, so the line has at least two characters when the brackets are cut
  // off below.
  if (line.back() != ']') {
    r.problems.add(number, "expected a section name in brackets, as [Window00]");
    return;
  }
  const std::string name = trimmed(std::string_view(line).substr(1, line.size() - 2));
  if (lowered(name) == "window titles") r.section = Section::kTitles;
  if (!numbered(name, "window")) return;
  if (r.windows.size() >= kMaxPanelWindows) {
    // Told once for the whole text, however many more windows follow.
    if (!r.too_many_windows) {
      r.problems.add(number, "more than " + std::to_string(kMaxPanelWindows) + " windows");
    }
    r.too_many_windows = true;
    return;
  }
  for (const PanelWindow& w : r.windows) {
    if (lowered(w.name) == lowered(name)) {
      r.problems.add(number, "section [" + name + "] again");
      return;
    }
  }
  r.windows.push_back({name, "", "", {}});
  r.section = Section::kWindow;
  // The limit on gauges is told once per window, so each new window starts with the flag down.
  r.too_many_gauges = false;
}

void read_title_row(const std::string& key, const std::string& value, int number, Reading& r) {
  if (!numbered(key, "window") || value.empty() || value.size() > kMaxPanelTitle) {
    r.problems.add(number, "expected WindowNN=title, a title of 1 to " +
                               std::to_string(kMaxPanelTitle) + " characters");
    return;
  }
  for (const TitleRow& t : r.titles) {
    if (lowered(t.window) == lowered(key)) {
      r.problems.add(number, "a second title for " + key);
      return;
    }
  }
  r.titles.push_back({key, value, number});
}

void read_gauge(const std::string& value, int number, Reading& r) {
  PanelGauge g;
  g.line = number;
  // A row that cannot be read is told even in a full window, and does not count towards the limit.
  if (const std::string problem = read_gauge_row(value, g); !problem.empty()) {
    r.problems.add(number, problem);
    return;
  }
  PanelWindow& w = r.windows.back();
  if (w.gauges.size() >= kMaxPanelGauges) {
    if (!r.too_many_gauges) {
      r.problems.add(number,
                     "more than " + std::to_string(kMaxPanelGauges) + " gauges in a window");
    }
    r.too_many_gauges = true;
    return;
  }
  w.gauges.push_back(std::move(g));
}

void read_line(std::string line, int number, Reading& r) {
  // Cutting at one marker and then the other leaves what stands before the earlier of the two,
  // whichever it is. It comes before the line is looked at, so "[Window00] ; main" is still a
  // heading, and no title or file name can hold either marker.
  for (const char* marker : {"//", ";"}) {
    const std::size_t comment = line.find(marker);
    if (comment != std::string::npos) line.resize(comment);
  }
  // Trimming also takes off the carriage return of a line ended by CR LF.
  line = trimmed(line);
  if (line.empty()) return;
  if (line.front() == '[') {
    read_section_line(line, number, r);
    return;
  }
  // The first '=' divides the row, so "Window00=a=b" gives the title "a=b". A row without one is a
  // problem even in a section that is otherwise skipped.
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) {
    r.problems.add(number, "expected key=value");
    return;
  }
  const std::string key = trimmed(std::string_view(line).substr(0, equals));
  const std::string value = trimmed(std::string_view(line).substr(equals + 1));
  if (r.section == Section::kTitles) {
    read_title_row(key, value, number, r);
  } else if (r.section == Section::kWindow && lowered(key) == "file") {
    // A later file row in the same window replaces the earlier one. Keys not known here are passed
    // over without a problem.
    r.windows.back().background = value;
  } else if (r.section == Section::kWindow && numbered(key, "gauge")) {
    read_gauge(value, number, r);
  }
}

}  // namespace

bool parse_panel_config(const std::string& text, std::vector<PanelWindow>& out,
                        std::string& error) {
  out.clear();
  Reading r{out, {}, Section::kOther, {}, false, false};
  int line_number = 0;
  // A configuration saved by an editor that marks UTF-8 begins with the byte-order mark.
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  std::size_t start = text.rfind(kByteOrderMark, 0) == 0 ? sizeof kByteOrderMark - 1 : 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line(text, start, end - start);
    start = end + 1;
    // Blank and comment lines count too, so the numbers told match those an editor shows.
    ++line_number;
    // After a final newline, start equals the text's size and one empty line remains, which ends
    // the loop.
    if (end == text.size() && line.empty()) break;
    read_line(std::move(line), line_number, r);
  }
  // Problems with these titles come after all others in the message, whatever their line.
  for (const TitleRow& t : r.titles) {
    if (!give_title(t, out))
      r.problems.add(t.line, "a title for " + t.window + ", which has no section");
  }
  // Problems go before the missing section, so a text whose only heading is malformed is told
  // about that heading.
  if (r.problems.any()) {
    error = r.problems.text();
  } else if (out.empty()) {
    error = "no [WindowNN] section";
  } else {
    return true;
  }
  out.clear();
  return false;
}

}  // namespace gaugehost::serve
