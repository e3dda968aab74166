// Reading a script: lines into words, words into commands by their rows' arguments.

#include <charconv>
#include <cmath>
#include <system_error>

#include "frame/host_variables.h"
#include "host/base/files.h"
#include "script.h"

namespace gaugehost {

namespace {

bool is_digit(char c) { return static_cast<unsigned char>(c) - unsigned{'0'} <= 9; }
unsigned digit_of(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

// The powers of ten of up to nineteen decimals, every one an exact double.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// A plain decimal's digits make a whole number of at most 2^53: that number and the power of ten
// of its decimals are both exact doubles, so one correctly rounded division gives the very double
// an exact reader gives (recorded flights are written this way). The 32-bit build's x87 unit
// would round the quotient twice, to 64 bits and then to 53, so the division is done in SSE2
// there. The digits are added up in Digits, which holds all of them or wraps around for a text
// that is refused below.
template <typename Digits>
#if defined(__i386__) && !defined(__SSE2_MATH__)
__attribute__((target("sse2,fpmath=sse")))
#endif
bool read_plain_decimal(const char* p, const char* end, bool negative, FLOAT64& out) {
  Digits digits = 0;
  const char* const whole = p;
  for (; p != end && is_digit(*p); ++p) digits = digits * 10 + digit_of(*p);
  const std::ptrdiff_t whole_digits = p - whole;
  std::ptrdiff_t decimals = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    for (; p != end && is_digit(*p); ++p) digits = digits * 10 + digit_of(*p);
    decimals = p - fraction;
    if (decimals == 0) return false;
  }
  if (p != end || whole_digits == 0 || whole_digits + decimals > 19 ||
      digits > (uint64_t{1} << 53)) {
    return false;
  }
  // A whole number of at most nine digits converts from 32 bits, which the 32-bit build does
  // quickest.
  const double number = digits < (uint64_t{1} << 31)
                            ? static_cast<double>(static_cast<int32_t>(digits))
                            : static_cast<double>(static_cast<int64_t>(digits));
  const double value = number / kPowersOfTen[decimals];
  out = negative ? -value : value;
  return true;
}

// Up to nine digits fit 32 bits, in which the 32-bit build adds a digit in two instructions
// rather than a multiplication and a carry (a recording's cells have six or seven bytes); up to
// nineteen fit 64.
bool read_plain_decimal(const char* p, const char* end, FLOAT64& out) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  return end - p <= 9 ? read_plain_decimal<uint32_t>(p, end, negative, out)
                      : read_plain_decimal<uint64_t>(p, end, negative, out);
}

// Whether text is a plain decimal of at most fifteen digits, -ddd.ddd: its whole number is then
// below 2^53, so read_plain_decimal takes it, without the arithmetic.
bool is_short_plain_decimal(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p != end && *p == '-') ++p;
  const char* const whole = p;
  while (p != end && is_digit(*p)) ++p;
  if (p == whole) return false;
  std::ptrdiff_t point = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    while (p != end && is_digit(*p)) ++p;
    if (p == fraction) return false;
    point = 1;
  }
  return p == end && p - whole - point <= 15;
}

// The value a decimal out of a double's range comes nearest to: an infinity for one too big, 0
// for one too close to 0, with its sign. Which it is shows in the place of its first significant
// digit, as a power of ten, and its exponent: their sum is far above 0 or far below it.
double beyond_a_double(const char* p, const char* end) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  long long place = 0;
  bool significant = false;
  bool point = false;
  for (; p != end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      point = true;
    } else {
      significant = significant || *p != '0';
      if (significant && !point) ++place;
      if (!significant && point) --place;
    }
  }
  long long exponent = 0;
  if (p != end) {
    const bool down = p + 1 != end && p[1] == '-';
    const char* digits = p + 1 + (p + 1 != end && (p[1] == '-' || p[1] == '+') ? 1 : 0);
    if (std::from_chars(digits, end, exponent).ec != std::errc()) exponent = 1LL << 40;
    if (down) exponent = -exponent;
  }
  const double value = place + exponent > 0 ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

}  // namespace

bool read_plain_decimal(std::string_view text, FLOAT64& out) {
  return read_plain_decimal(text.data(), text.data() + text.size(), out);
}

bool is_finite_number(std::string_view word) {
  if (is_short_plain_decimal(word)) return true;
  FLOAT64 value = 0;
  std::string problem;
  return parse_number(word, value, problem) && std::isfinite(value);
}

bool parse_number(std::string_view word, FLOAT64& out, std::string& problem) {
  const char* begin = word.data();
  const char* end = begin + word.size();
  // One sign: a '+' and then a '-' is no number, though the '-' alone would be read.
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && *begin == '-') begin = end;
  }
  if (read_plain_decimal(begin, end, out)) return true;
  // MinGW's from_chars of a double reads only up to a NUL, and would take "1\0x" for 1.
  if (word.find('\0') != std::string_view::npos) {
    problem = "expected a number, not '" + quoted_start(word) + "'";
    return false;
  }
  const auto result = std::from_chars(begin, end, out, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
    problem = "expected a number, not '" + quoted_start(word) + "', which is out of range";
    // Beyond a double either way: as large as it goes, or as close to 0, so that a caller can
    // tell a number too big (an infinity to a double) from one too small.
    out = beyond_a_double(begin, end);
    return false;
  }
  if (begin == end || result.ec != std::errc() || result.ptr != end) {
    problem = "expected a number, not '" + quoted_start(word) + "'";
    return false;
  }
  return true;
}

bool is_word_name(std::string_view word) {
  return word.size() > 1 && word[0] == 'w' && word[1] >= '0' && word[1] <= '9';
}

bool parse_word_name(std::string_view word, uint32_t& index) {
  if (!is_word_name(word)) return false;
  unsigned number = 0;
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data() + 1, end, number);
  if (result.ec != std::errc() || result.ptr != end || number > 255) return false;
  index = number;
  return true;
}

bool parse_variable(const std::string& word, uint32_t& token) {
  if (const GaugeHostVariable* named = gauge_host_variable(std::string_view(word))) {
    token = named->token;
    return true;
  }
  unsigned long long number = 0;
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, number);
  if (result.ec != std::errc() || result.ptr != end || number == 0 || number > 0xFFFFFFFFull) {
    return false;
  }
  token = static_cast<uint32_t>(number);
  return true;
}

namespace {

bool parse_whole(const std::string& word, long long& out) {
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, out);
  return !word.empty() && result.ec == std::errc() && result.ptr == end;
}

// A line split into words: a word runs to the next blank, or is written in double quotes, where
// \" and \\ stand for a quote and a backslash. '#' outside quotes starts a comment.
struct Words {
  std::vector<std::string> words;
  std::vector<std::size_t> starts;  // where each word starts in the line, its quote included
  std::vector<std::size_t> ends;    // and where it ends, past its closing quote
  std::size_t end = 0;              // where the line's commands end: the comment, or its end
};

bool split_words(const std::string& line, Words& out, std::string& problem) {
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };
  for (;;) {
    while (i < line.size() && blank(i)) ++i;
    if (i >= line.size() || line[i] == '#') break;
    out.starts.push_back(i);
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          word += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          word += line[i++];
        }
      }
      if (!closed) {
        problem = "expected a closing quote";
        return false;
      }
    } else {
      while (i < line.size() && !blank(i) && line[i] != '#') word += line[i++];
    }
    out.ends.push_back(i);
    out.words.push_back(word);
  }
  out.end = i;
  while (out.end > 0 && blank(out.end - 1)) --out.end;
  return true;
}

// Longer than any path a system takes, so that a message naming a path stays a line to read.
constexpr std::size_t kLongestPath = 4096;

// A whole number from low to high into arg.whole; false with "expected WHAT, not 'WORD'".
bool read_whole(const std::string& word, long long low, long long high, const char* what, Arg& arg,
                std::string& problem) {
  if (!parse_whole(word, arg.whole) || arg.whole < low || arg.whole > high) {
    problem = std::string("expected ") + what + ", not '" + quoted_start(word) + "'";
    return false;
  }
  return true;
}

// Reads one argument word by its rule; false with the problem.
bool read_arg(const ArgRule& rule, const std::string& word, Arg& arg, std::string& problem) {
  arg.given = true;
  arg.text = word;
  switch (rule.kind) {
    case ArgKind::kPath:
      if (word.size() > kLongestPath) {
        problem = "expected a path of at most " + std::to_string(kLongestPath) + " bytes, not '" +
                  quoted_start(word) + "'";
        return false;
      }
      [[fallthrough]];
    case ArgKind::kName:
    case ArgKind::kRest:
      if (rule.ending != nullptr) {
        const std::string ending = rule.ending;
        if (word.size() <= ending.size() || extension_of(word) != ending) {
          problem =
              "expected a file name ending in " + ending + ", not '" + quoted_start(word) + "'";
          return false;
        }
      }
      return true;
    case ArgKind::kSwitch:
      if (word != "on" && word != "off") {
        problem = "expected on or off, not '" + quoted_start(word) + "'";
        return false;
      }
      arg.on = word == "on";
      return true;
    case ArgKind::kTarget:
      if (is_word_name(word)) {
        if (!parse_word_name(word, arg.target.index)) {
          problem = "expected a data-block word w0 to w255, not '" + quoted_start(word) + "'";
          return false;
        }
        arg.target.word = true;
        return true;
      }
      [[fallthrough]];
    case ArgKind::kVariable:
      if (!parse_variable(word, arg.target.index)) {
        problem = "expected a variable token or name, not '" + quoted_start(word) + "'";
        return false;
      }
      arg.target.word = false;
      return true;
    case ArgKind::kNumber:
      return parse_number(word, arg.number, problem);
    case ArgKind::kWordIndex:
      return read_whole(word, 0, 255, "a word index from 0 to 255", arg, problem);
    case ArgKind::kWordValue:
      if (!read_whole(word, -2147483648LL, 2147483647LL, "a signed 32-bit word value", arg,
                      problem))
        return false;
      arg.number = static_cast<FLOAT64>(arg.whole);
      return true;
    case ArgKind::kUpdates:
      return read_whole(word, 0, 100000000, "a number of updates from 0 to 100000000", arg,
                        problem);
    case ArgKind::kPixel:
      return read_whole(word, -100000, 100000, "a pixel coordinate from -100000 to 100000", arg,
                        problem);
    case ArgKind::kScale:
      return read_whole(word, 1, 8, "a scale from 1 to 8", arg, problem);
    case ArgKind::kSide:
      return read_whole(word, 1, 4096, "a side in pixels from 1 to 4096", arg, problem);
  }
  problem = "expected an argument";
  return false;
}

const CommandRow* row_named(const std::string& name) {
  for (const CommandRow& row : command_table()) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// The words from the w-th on with the blanks between them as written: a quoted word reads as
// it does in any other command, without its quotes.
std::string rest_of_line(const std::string& line, const Words& words, std::size_t w) {
  std::string text;
  for (std::size_t i = w; i < words.words.size(); ++i) {
    if (i > w) text += line.substr(words.ends[i - 1], words.starts[i] - words.ends[i - 1]);
    text += words.words[i];
  }
  return text;
}

// A NUL would end a word where the system reads it (load "a.gau\0.junk" would open a.gau), and
// a CR left inside a line is the line end of a file saved with CR alone: neither is a script's
// text. False with the problem.
bool plain_text(const std::string& line, std::string& problem) {
  if (const std::size_t nul = line.find('\0'); nul != std::string::npos) {
    problem = "expected text, not a NUL byte (byte " + std::to_string(nul + 1) + " of the line)";
    return false;
  }
  if (const std::size_t cr = line.find('\r'); cr != std::string::npos) {
    problem = "expected lines that end in LF or CR LF, not a CR alone (byte " +
              std::to_string(cr + 1) + " of the line)";
    return false;
  }
  return true;
}

// Reads the words after the command's name by its row; false with the problem.
bool read_command(const CommandRow& row, const std::string& line, const Words& words, Command& c,
                  std::string& problem) {
  c.row = &row;
  c.args.assign(row.args.size(), Arg{});
  const std::string usage = "expected " + command_usage(row);
  std::size_t w = 1;
  for (std::size_t a = 0; a < row.args.size(); ++a) {
    const ArgRule& rule = row.args[a];
    if (rule.kind == ArgKind::kRest) {
      c.args[a].given = true;
      c.args[a].text = rest_of_line(line, words, w);
      w = words.words.size();
      continue;
    }
    if (rule.keyword != nullptr) {
      if (w >= words.words.size() || words.words[w] != rule.keyword) continue;  // left out
      if (w + 1 >= words.words.size()) {
        problem = usage;
        return false;
      }
      ++w;
    } else if (w >= words.words.size()) {
      if (rule.optional) continue;
      problem = usage;
      return false;
    }
    if (!read_arg(rule, words.words[w], c.args[a], problem)) return false;
    ++w;
  }
  if (w < words.words.size()) {
    problem = usage;
    return false;
  }
  return true;
}

bool parse_line(const std::string& path, int number, const std::string& line, Script& out,
                std::string& error) {
  Words words;
  std::string problem;
  const auto fail = [&] {
    error = path + ":" + std::to_string(number) + ": " + problem;
    return false;
  };
  if (!plain_text(line, problem) || !split_words(line, words, problem)) return fail();
  if (words.words.empty()) return true;
  const CommandRow* row = row_named(words.words[0]);
  if (row == nullptr) {
    problem = "unknown command '" + quoted_start(words.words[0]) + "'";
    return fail();
  }
  Command c;
  c.line = number;
  if (!read_command(*row, line, words, c, problem)) return fail();
  out.commands.push_back(std::move(c));
  return true;
}

}  // namespace

namespace {

bool parse_lines(LineReader& lines, Script& out, std::string& error) {
  out = Script{};
  out.path = lines.path();
  out.folder = folder_of(lines.path());
  std::string line;
  while (lines.next(line)) {
    if (!parse_line(out.path, lines.line_number(), line, out, error)) return false;
  }
  error = lines.error();
  return error.empty();
}

}  // namespace

bool parse_script(const std::string& path, const std::string& text, Script& out,
                  std::string& error) {
  LineReader lines;
  lines.open_text(path, text);
  return parse_lines(lines, out, error);
}

bool read_script(const std::string& path, Script& out, std::string& error) {
  LineReader lines;
  return lines.open(path, error) && parse_lines(lines, out, error);
}

}  // namespace gaugehost
