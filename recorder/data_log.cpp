// The data log.
//
// The log (data_log::kFileName) is opened by that relative name, so in the host process's current
// folder, in text mode: each "\n" becomes the platform's line end (CR LF on Windows). Its lines
// are those recorder/log_format.h defines: the first line, the header line, one row per sample,
// and the last line.
//
// Each row is formatted into a bounded buffer, its decimal points made '.' whatever locale the
// host process has set, and written at once, unbuffered: a host that dies mid-flight leaves every
// row written so far, whole. A row is in the file whole or not at all: a write the file system
// refuses (a full disk) takes the file back to the end of the last whole row and ends the
// recording, as a failed open does. A new recording keeps the log a previous one left under a
// new name. The FILE stream is the only thing the module allocates.
//
// Sections: state; the fixed lines; the row; the recording.

#include "recorder/data_log.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <iterator>

#include "frame/file_ops.h"
#include "frame/text.h"
#include "recorder/log_format.h"
#include "recorder/readout.h"

namespace corvane {

namespace {

// ---- State -------------------------------------------------------------------------------------

int32_t recording = 0;    // the log file is open
int32_t logging = 0;      // rows are written at each sample; set and cleared with recording
int32_t row_counter = 0;  // samples since load or since the last failed open
std::FILE* log_file = nullptr;

constexpr int32_t kCounterLimit = 2147483647;
constexpr Format kCounterFormat = "%5d";

using data_log::kColumnCount;
using data_log::kColumns;

// ---- The fixed lines, composed from the format's definition at compile time --------------------

constexpr std::size_t length_of(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// A line as it is written: its text, "\n" and the terminator.
template <std::size_t Length>
using Line = std::array<char, Length + 2>;

template <std::size_t Length>
constexpr Line<Length> line_of(const char* text) {
  Line<Length> line{};
  for (std::size_t i = 0; i < Length; ++i) line[i] = text[i];
  line[Length] = '\n';
  return line;
}

constexpr auto kFirstLine = line_of<length_of(data_log::kFirstLine)>(data_log::kFirstLine);
constexpr auto kLastLine = line_of<length_of(data_log::kLastLine)>(data_log::kLastLine);

constexpr auto kHeaderLine =
    line_of<data_log::kHeaderLine.size() - 1>(data_log::kHeaderLine.data());

// ---- The row -----------------------------------------------------------------------------------

// The first column is the index, the row counter before this sample's increment; every other
// column shows a last value, in the units of the panel that stored it last.
static_assert(kColumns[0].integer, "the index is a whole number");
constexpr const FLOAT64* kValues[] = {
    &last.tas,  &last.ias,   &last.mach, &last.altitude, &last.pitch,      &last.aoa,
    &last.beta, &last.climb, &last.g,    &last.roll,     &last.horsepower, &last.thrust,
    &last.cn1,  &last.cn2,   &last.lbt,  &last.torque,
};
static_assert(std::size(kValues) == kColumnCount - 1,
              "a last value for every column after the index");

// What writing a field takes at run time: the column's format, read at compile time (an integer
// format truncates its value toward zero), and the value.
struct Field {
  TextFormat format;
  const FLOAT64* value;
};

constexpr std::array<Field, kColumnCount - 1> kFields = [] {
  std::array<Field, kColumnCount - 1> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i] = {read_text_format(kColumns[i + 1].format), kValues[i]};
  }
  return fields;
}();
constexpr TextFormat kIndexFormat = text_format(kColumns[0].format);
static_assert([] {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i].format.integer() != kColumns[i + 1].integer) return false;
  }
  return true;
}());

// Fields are not cut: each takes the room it needs. A fractional field is at most a sign, the 309
// digits of the largest double, the point and its decimals; an integer field a sign and ten
// digits; no format asks for a wider field. A row is its fields, a tab between each two, the line
// end and the terminator.
constexpr int decimals_of(const char* format) {
  while (*format != '\0' && *format != '.') ++format;
  int decimals = 0;
  if (*format == '.') {
    for (++format; *format >= '0' && *format <= '9'; ++format) {
      decimals = decimals * 10 + (*format - '0');
    }
  }
  return decimals;
}

constexpr int longest_field(const data_log::Column& column) {
  return column.integer ? 1 + 10 : 1 + 309 + 1 + decimals_of(column.format);
}

constexpr int kRowCapacity = [] {
  int n = static_cast<int>(kColumnCount) - 1 + 1 + 1;  // tabs, "\n", terminator
  for (const data_log::Column& column : kColumns) n += longest_field(column);
  return n;
}();

// The end of the last line written whole: where a failed write takes the file back to.
long whole_length = 0;

// Ends a recording whose file cannot take another line, the way a failed open ends one: the file
// goes back to the end of its last whole line, closes, and the icons and the counter show that
// nothing is being recorded.
void give_up() {
  truncate_file(log_file, whole_length);
  std::fclose(log_file);
  log_file = nullptr;
  recording = 0;
  logging = 0;
  row_counter = 0;
}

// Writes a whole line, or gives the recording up. The stream is unbuffered, so a line is one
// write that the file takes whole or in part, and nothing of a failed one waits in a buffer.
bool write_line(const char* text) {
  if (std::fputs(text, log_file) >= 0 && std::fflush(log_file) == 0) {
    const long end = std::ftell(log_file);
    if (end >= 0) {
      whole_length = end;
      return true;
    }
  }
  give_up();
  return false;
}

// A log that a previous recording left is kept under the first free name of kKeptFileFormat, so
// that a new recording never destroys one. Returns false if it cannot be kept.
bool keep_previous_log() {
  std::FILE* previous = std::fopen(data_log::kFileName, "rb");
  if (previous == nullptr) return true;  // none; or one that cannot be read, and so not opened
  const bool empty = std::fgetc(previous) == EOF;
  std::fclose(previous);
  if (empty) return true;
  char name[32];
  for (int n = 1; n <= data_log::kMostKeptFiles; ++n) {
    std::snprintf(name, sizeof name, data_log::kKeptFileFormat, n);
    switch (move_to_free_name(data_log::kFileName, name)) {
      case MoveResult::kMoved:
        return true;
      case MoveResult::kNameTaken:
        break;
      case MoveResult::kFailed:
        return false;
    }
  }
  return false;
}

void write_row() {
  char row[kRowCapacity];
  int length = format_number(row, sizeof row, kIndexFormat, row_counter);
  for (const Field& column : kFields) {
    // Room for the tab, the field and, after the last one, "\n" and the terminator.
    if (length < 0 || length + 2 >= kRowCapacity) return;
    row[length++] = '\t';
    char* field = row + length;
    const std::size_t room = static_cast<std::size_t>(kRowCapacity - length);
    const int written =
        format_number(field, static_cast<uint32_t>(room), column.format, *column.value);
    if (written < 0 || static_cast<std::size_t>(written) >= room) return;
    length += written;
  }
  if (length + 2 > kRowCapacity) return;
  row[length++] = '\n';
  row[length] = '\0';
  write_line(row);
}

}  // namespace

// ---- The recording -----------------------------------------------------------------------------

void log_sample() {
  if (logging) write_row();
  if (row_counter < kCounterLimit) ++row_counter;
}

void end_recording() {
  if (!recording) return;
  if (!write_line(kLastLine.data())) return;  // given up: the file ends with its last whole row
  std::fclose(log_file);
  log_file = nullptr;
  recording = 0;
  logging = 0;
}

int32_t GAUGE_CALL record_toggle(GAUGE_POINT*, uint32_t) {
  if (recording) {
    end_recording();  // the row counter keeps its value
    return 1;
  }
  // A previous log that cannot be kept stays as it is, and no recording starts; so does one
  // whose file cannot be opened. Both show only in the icons, which stay red, and the counter,
  // which counts on from 0.
  log_file = keep_previous_log() ? std::fopen(data_log::kFileName, "w") : nullptr;
  if (log_file == nullptr) {
    recording = 0;
    logging = 0;
    row_counter = 0;
    return 1;
  }
  std::setvbuf(log_file, nullptr, _IONBF, 0);
  whole_length = 0;
  recording = 1;
  logging = 1;
  if (write_line(kFirstLine.data())) write_line(kHeaderLine.data());
  return 1;
}

FLOAT64 GAUGE_CALL row_counter_update(ELEMENT_STRING* element) {
  write_readout(element, kCounterFormat.text(), row_counter);
  return element->source_var[0].value;
}

FLOAT64 GAUGE_CALL play_icon_update(ELEMENT_ICON*) { return recording ? 0 : 1; }

FLOAT64 GAUGE_CALL pause_icon_update(ELEMENT_ICON*) { return logging ? 0 : 1; }

}  // namespace corvane
