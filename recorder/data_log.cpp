// The data log.
//
// The log (data_log::kFileName) is in the host process's current folder. Its lines are those
// recorder/log_format.h defines: the first line, the header line, one row per sample, and the last
// line, each ending in the platform's line end (CR LF on Windows).
//
// Each row is formatted into a bounded buffer, with decimal points '.' whatever locale the host
// process has set, and written at once with one call: a host that dies mid-flight leaves
// every row written so far, whole. A row is in the file whole or not at all: a write the file
// system refuses (a full disk, a file-size limit) takes the file back to the end of the last
// whole row and ends the recording, as a failed start does. How a recording starts, keeping the
// log a previous one left, is recorder/log_file.h's. The module allocates nothing: the file is a
// descriptor, with no stream.
//
// Sections: state; the fixed lines; the row; the recording.

#include "recorder/data_log.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "frame/text.h"
#include "recorder/log_file.h"
#include "recorder/log_format.h"
#include "recorder/readout.h"

namespace corvane {

namespace {

// ---- State -------------------------------------------------------------------------------------

int log_file = -1;        // the open log while recording, else -1
int32_t row_counter = 0;  // samples since load or since the last failed start

bool recording() { return log_file >= 0; }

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

// Lines as they are written: their texts, each with the line end, and the terminator.
template <std::size_t Count>
constexpr std::size_t lines_length(const char* const (&texts)[Count]) {
  std::size_t n = 0;
  for (const char* text : texts) n += length_of(text) + kLineEndLength;
  return n;
}

template <std::size_t Length, std::size_t Count>
constexpr std::array<char, Length + 1> lines_of(const char* const (&texts)[Count]) {
  std::array<char, Length + 1> lines{};
  std::size_t n = 0;
  for (const char* text : texts) {
    for (const char* p = text; *p != '\0'; ++p) lines[n++] = *p;
    for (const char* p = kLineEnd; *p != '\0'; ++p) lines[n++] = *p;
  }
  return lines;
}

// The head every recording starts with, the first line and the header line; and the last line.
constexpr const char* kHeadTexts[] = {data_log::kFirstLine, data_log::kHeaderLine.data()};
constexpr auto kHead = lines_of<lines_length(kHeadTexts)>(kHeadTexts);
constexpr const char* kLastTexts[] = {data_log::kLastLine};
constexpr auto kLastLine = lines_of<lines_length(kLastTexts)>(kLastTexts);

// ---- The row -----------------------------------------------------------------------------------

// The first column is the index, the row counter before this sample's increment; every other
// column shows the last value it records, in the units of the panel that stored it last.
static_assert(kColumns[0].integer, "the index is a whole number");

// What writing a field takes at run time: the column's format, read at compile time (an integer
// format truncates its value toward zero), and the last value it shows.
struct Field {
  TextFormat format;
  FLOAT64 LastValues::*value;
};

constexpr std::array<Field, kColumnCount - 1> kFields = [] {
  std::array<Field, kColumnCount - 1> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i] = {read_text_format(kColumns[i + 1].format), kColumns[i + 1].value};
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
  int n = static_cast<int>(kColumnCount - 1 + kLineEndLength + 1);  // tabs, line end, terminator
  for (const data_log::Column& column : kColumns) n += longest_field(column);
  return n;
}();

// The end of the last line written whole: where a failed write takes the file back to.
long whole_length = 0;

// Ends a recording whose file cannot take another line, the way a failed start ends one: the
// file goes back to the end of its last whole line, closes, and the icons and the counter show
// that nothing is being recorded.
void give_up() {
  cut_back(log_file, whole_length);
  close_log(log_file);
  log_file = -1;
  row_counter = 0;
}

// Writes whole lines, or gives the recording up. Nothing waits in a buffer: the lines are one
// write that the file takes whole or in part.
bool write_lines(const char* text, std::size_t length) {
  if (!write_whole(log_file, text, length)) {
    give_up();
    return false;
  }
  whole_length += static_cast<long>(length);
  return true;
}

void write_row() {
  char row[kRowCapacity];
  int length = format_number(row, sizeof row, kIndexFormat, row_counter);
  for (const Field& column : kFields) {
    // Room for the tab, the field and, after the last one, the line end and the terminator.
    if (length < 0 || length + 1 + static_cast<int>(kLineEndLength) >= kRowCapacity) return;
    row[length++] = '\t';
    char* field = row + length;
    const std::size_t room = static_cast<std::size_t>(kRowCapacity - length);
    // A value that is not a number is "nan" with its sign, in both builds (frame/text.h).
    const int written =
        format_number(field, static_cast<uint32_t>(room), column.format, last.*column.value);
    if (written < 0 || static_cast<std::size_t>(written) >= room) return;
    length += written;
  }
  if (length + static_cast<int>(kLineEndLength) + 1 > kRowCapacity) return;
  for (const char* p = kLineEnd; *p != '\0'; ++p) row[length++] = *p;
  row[length] = '\0';
  write_lines(row, static_cast<std::size_t>(length));
}

}  // namespace

// ---- The recording -----------------------------------------------------------------------------

void log_sample() {
  if (recording()) write_row();
  if (row_counter < kCounterLimit) ++row_counter;
}

void end_recording() {
  if (!recording()) return;
  // Given up if the last line does not fit: the file ends with its last whole row.
  if (!write_lines(kLastLine.data(), kLastLine.size() - 1)) return;
  close_log(log_file);
  log_file = -1;
}

int32_t GAUGE_CALL record_toggle(GAUGE_POINT*, uint32_t) {
  if (recording()) {
    end_recording();  // the row counter keeps its value
    return 1;
  }
  // A start that is refused shows only in the icons, which stay red, and the counter, which
  // counts on from 0.
  log_file = start_log(kHead.data(), kHead.size() - 1);
  whole_length = static_cast<long>(kHead.size() - 1);
  if (!recording()) row_counter = 0;
  return 1;
}

FLOAT64 GAUGE_CALL row_counter_update(ELEMENT_STRING* element) {
  write_readout<text_form(kCounterFormat.text())>(element, row_counter);
  return element->source_var[0].value;
}

// Both icons show whether a recording runs: the recorder has no pause of its own.
FLOAT64 GAUGE_CALL play_icon_update(ELEMENT_ICON*) { return recording() ? 0 : 1; }

FLOAT64 GAUGE_CALL pause_icon_update(ELEMENT_ICON*) { return recording() ? 0 : 1; }

}  // namespace corvane
