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
  if (begin != end && *begin == '+') ++begin;
  long long v = 0;
  const auto result = std::from_chars(begin, end, v);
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
  if (!is_whole_number(parts[1]) || !is_whole_number(parts[2])) {
    return "expected whole numbers for x and y";
  }
  if (!parse_bounded(parts[1], -kMaxPanelCoordinate, kMaxPanelCoordinate, g.x) ||
      !parse_bounded(parts[2], -kMaxPanelCoordinate, kMaxPanelCoordinate, g.y)) {
    return "expected x and y within " + std::to_string(kMaxPanelCoordinate);
  }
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

// Gives the title to the window it names; false if there is none.
bool give_title(const TitleRow& t, std::vector<PanelWindow>& windows) {
  const auto named = std::find_if(windows.begin(), windows.end(), [&](const PanelWindow& w) {
    return lowered(w.name) == lowered(t.window);
  });
  if (named == windows.end()) return false;
  named->title = t.title;
  return true;
}

// The characters of UTF-8 text: a byte that starts no well-formed sequence counts as one, as
// the character that stands for it when the text is shown.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xE  ? 3
                               : lead >> 3 == 0x1E ? 4
                                                   : 1;
    std::size_t follows = 1;
    while (follows < length && i + follows < text.size() &&
           (static_cast<unsigned char>(text[i + follows]) & 0xC0) == 0x80) {
      ++follows;
    }
    i += follows == length ? length : 1;
  }
  return count;
}

// What a section's key=value row adds: a window's background or gauge, or a title.
enum class Section { kOther, kWindow, kTitles };

// The most problems a refusal names; a configuration that is not one at all could have a
// problem on every line.
constexpr std::size_t kMostProblemsNamed = 20;

// Reads a configuration line by line, noting every line's problem and going on with the next.
class PanelReader {
 public:
  explicit PanelReader(std::vector<PanelWindow>& out) : out_(out) {}

  void read(const std::string& text);
  // "" or every problem, "line N: ..." each, in the order of the lines.
  std::string problems() const;

 private:
  void read_line(std::string line);
  void read_section(const std::string& line);
  void read_row(const std::string& key, const std::string& value);
  void read_title(const std::string& key, const std::string& value);
  void read_gauge(const std::string& value);
  void give_titles();
  void note(const std::string& what) { note_at(line_number_, what); }
  void note_at(int line, const std::string& what);

  std::vector<PanelWindow>& out_;
  Section section_ = Section::kOther;
  std::vector<TitleRow> titles_;
  int line_number_ = 0;
  std::vector<std::string> problems_;
  std::size_t problem_count_ = 0;
};

void PanelReader::note_at(int line, const std::string& what) {
  if (++problem_count_ <= kMostProblemsNamed) {
    problems_.push_back("line " + std::to_string(line) + ": " + what);
  }
}

std::string PanelReader::problems() const {
  std::string text;
  for (const std::string& p : problems_) text += (text.empty() ? "" : "; ") + p;
  if (problem_count_ > problems_.size()) {
    text += "; and " + std::to_string(problem_count_ - problems_.size()) + " more";
  }
  return text;
}

void PanelReader::read(const std::string& text) {
  // A configuration saved by an editor that marks UTF-8 begins with the byte-order mark.
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  std::size_t start = text.rfind(kByteOrderMark, 0) == 0 ? sizeof kByteOrderMark - 1 : 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line(text, start, end - start);
    start = end + 1;
    ++line_number_;
    if (end == text.size() && line.empty()) break;
    read_line(std::move(line));
  }
  give_titles();
}

void PanelReader::read_line(std::string line) {
  for (const char* marker : {"//", ";"}) {
    const std::size_t comment = line.find(marker);
    if (comment != std::string::npos) line.resize(comment);
  }
  line = trimmed(line);
  if (line.empty()) return;
  if (line.front() == '[') return read_section(line);
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return note("expected key=value");
  read_row(trimmed(std::string_view(line).substr(0, equals)),
           trimmed(std::string_view(line).substr(equals + 1)));
}

// A section's name; the rows after a section refused are read past with it.
void PanelReader::read_section(const std::string& line) {
  section_ = Section::kOther;  // [Views], ...: read past
  if (line.back() != ']') return note("expected a section name in brackets, as [Window00]");
  const std::string name = trimmed(std::string_view(line).substr(1, line.size() - 2));
  if (lowered(name) == "window titles") section_ = Section::kTitles;
  if (!numbered(name, "window")) return;
  if (out_.size() >= kMaxPanelWindows) {
    return note("more than " + std::to_string(kMaxPanelWindows) + " windows");
  }
  for (const PanelWindow& w : out_) {
    if (lowered(w.name) == lowered(name)) return note("section [" + name + "] again");
  }
  out_.push_back({name, "", "", 0, {}});
  section_ = Section::kWindow;
}

void PanelReader::read_row(const std::string& key, const std::string& value) {
  if (section_ == Section::kTitles) return read_title(key, value);
  if (section_ != Section::kWindow) return;
  if (lowered(key) == "file") {
    out_.back().background = value;
    out_.back().background_line = line_number_;
  } else if (numbered(key, "gauge")) {
    read_gauge(value);
  }
}

void PanelReader::read_title(const std::string& key, const std::string& value) {
  const std::size_t length = characters(value);
  if (!numbered(key, "window") || length == 0 || length > kMaxPanelTitle) {
    return note("expected WindowNN=title, a title of 1 to " + std::to_string(kMaxPanelTitle) +
                " characters" +
                (length > kMaxPanelTitle ? ", not " + std::to_string(length) : std::string()));
  }
  for (const TitleRow& t : titles_) {
    if (lowered(t.window) == lowered(key)) return note("a second title for " + key);
  }
  titles_.push_back({key, value, line_number_});
}

void PanelReader::read_gauge(const std::string& value) {
  PanelGauge g;
  g.line = line_number_;
  if (const std::string problem = read_gauge_row(value, g); !problem.empty()) return note(problem);
  if (out_.back().gauges.size() >= kMaxPanelGauges) {
    return note("more than " + std::to_string(kMaxPanelGauges) + " gauges in a window");
  }
  out_.back().gauges.push_back(std::move(g));
}

// Titles may come before or after the windows they name, but only for windows there are.
void PanelReader::give_titles() {
  for (const TitleRow& t : titles_) {
    if (!give_title(t, out_)) note_at(t.line, "a title for " + t.window + ", which has no section");
  }
}

}  // namespace

bool parse_panel_config(const std::string& text, std::vector<PanelWindow>& out,
                        std::string& error) {
  out.clear();
  PanelReader reader(out);
  reader.read(text);
  error = reader.problems();
  if (error.empty() && out.empty()) error = "no [WindowNN] section";
  if (error.empty()) return true;
  out.clear();
  return false;
}

}  // namespace gaugehost::serve
