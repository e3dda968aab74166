#include "log_reader.h"

#include <charconv>
#include <string_view>

#include "host/scripts/script.h"

namespace gaugehost {

namespace {

std::string_view trim_spaces(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

// printf's %d: an optional minus and digits.
bool parse_whole(std::string_view field, double& out) {
  long long value = 0;
  const char* end = field.data() + field.size();
  const auto result = std::from_chars(field.data(), end, value);
  if (field.empty() || result.ec != std::errc() || result.ptr != end) return false;
  out = static_cast<double>(value);
  return true;
}

// printf's %f: digits with a point, or nan and inf as the C library spells them. The digits are
// read exactly by the plain decimal reader, which is the general reader's very double.
bool parse_fraction(std::string_view field, double& out) {
  if (read_plain_decimal(field, out)) return true;
  // MinGW's from_chars of a double reads only up to a NUL, and would take "1\0x" for 1.
  if (field.find('\0') != std::string_view::npos) return false;
  const char* end = field.data() + field.size();
  const auto result = std::from_chars(field.data(), end, out, std::chars_format::general);
  return !field.empty() && result.ec == std::errc() && result.ptr == end;
}

std::string column_list() {
  std::string names;
  for (const data_log::Column& c : data_log::kColumns) {
    names += (names.empty() ? "" : " ") + std::string(c.name);
  }
  return names;
}

std::string count_of(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

const std::string kRowOf = "a row of " + std::to_string(kLogColumnCount) + " tab-separated numbers";

}  // namespace

bool parse_log_row(std::string_view line, std::vector<std::string_view>& fields, LogRow& row,
                   std::string& why) {
  const std::size_t count = split_fields(line, '\t', kLogColumnCount, fields);
  if (count != kLogColumnCount) {
    why = "expected " + kRowOf + ", not " + count_of(count, "field", "fields");
    return false;
  }
  for (std::size_t i = 0; i < kLogColumnCount; ++i) {
    const std::string_view field = trim_spaces(fields[i]);
    const data_log::Column& column = data_log::kColumns[i];
    if (column.integer ? !parse_whole(field, row[i]) : !parse_fraction(field, row[i])) {
      why = std::string("expected ") + (column.integer ? "a whole number" : "a number") +
            " in column " + column.name + ", not '" + std::string(fields[i]) + "'";
      return false;
    }
  }
  return true;
}

bool LogReader::fail(const std::string& message) {
  error_ = lines_.at_line(message);
  return false;
}

bool LogReader::open(const std::string& path, std::string& error) {
  return lines_.open(path, error) && read_head(error);
}

bool LogReader::open_text(const std::string& path, std::string text, std::string& error) {
  lines_.open_text(path, std::move(text));
  return read_head(error);
}

bool LogReader::read_head(std::string& error) {
  const std::string first = data_log::kFirstLine;
  const auto failed = [&](const std::string& message) {
    fail(message);
    error = error_;
    return false;
  };
  const auto read_failed = [&] {
    error = error_ = lines_.error();
    return false;
  };
  if (!lines_.next(line_)) {
    if (!lines_.error().empty()) return read_failed();
    return failed("expected the line '" + first + "', not an empty file");
  }
  if (line_ != first) return failed("expected the line '" + first + "', not '" + line_ + "'");
  if (!lines_.next(line_)) {
    if (!lines_.error().empty()) return read_failed();
    error = lines_.path() + ":2: expected the header line, not the end of the file";
    return false;
  }
  const std::size_t count = split_fields(line_, '\t', kLogColumnCount, fields_);
  const std::vector<std::string_view>& names = fields_;
  if (count != kLogColumnCount) {
    return failed("expected the header line of " + std::to_string(kLogColumnCount) +
                  " tab-separated column names (" + column_list() + "), not " +
                  count_of(count, "field", "fields"));
  }
  for (std::size_t i = 0; i < kLogColumnCount; ++i) {
    if (trim_spaces(names[i]) != data_log::kColumns[i].name) {
      return failed("expected column " + std::to_string(i + 1) + " of the header to be '" +
                    data_log::kColumns[i].name + "', not '" + std::string(names[i]) + "'");
    }
  }
  return true;
}

bool LogReader::next(LogRow& row) {
  if (!error_.empty()) return false;
  while (lines_.next(line_)) {
    if (ended_) {
      if (line_.empty()) continue;  // a blank line after the last is no matter
      return fail("expected the end of the file after '" + std::string(data_log::kLastLine) + "'");
    }
    if (line_ == data_log::kLastLine) {
      ended_ = true;
      continue;
    }
    // A row is whole only with its line end: the last field of a row cut off before it may have
    // lost digits, so such a row is left out, and the log marked as cut.
    if (!lines_.line_ended()) {
      cut_ = true;
      return false;
    }
    if (line_.empty()) {
      // A blank line is accepted as the last of the file; a row must follow any other.
      const int blank_line = lines_.line_number();
      std::string after;
      if (!lines_.next(after)) {
        if (lines_.error().empty()) return false;
        error_ = lines_.error();
        return false;
      }
      error_ = lines_.path() + ":" + std::to_string(blank_line) + ": expected " + kRowOf +
               ", not an empty line";
      return false;
    }
    std::string why;
    return parse_log_row(line_, fields_, row, why) || fail(why);
  }
  if (!lines_.error().empty()) error_ = lines_.error();
  return false;
}

bool parse_data_log(const std::string& path, const std::string& text, DataLog& out,
                    std::string& error) {
  LogReader reader;
  if (!reader.open_text(path, text, error)) return false;
  DataLog log;
  LogRow row;
  while (reader.next(row)) log.rows.push_back(row);
  if (!reader.error().empty()) {
    error = reader.error();
    return false;
  }
  log.ended = reader.ended();
  log.cut = reader.cut();
  out = std::move(log);
  return true;
}

}  // namespace gaugehost
