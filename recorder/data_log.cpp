// The data log.
//
// "data_log.txt" is opened by this relative name, so in the host process's current folder, in
// text mode: each "\n" below becomes the platform's line end (CR LF on Windows). A recording is
// the line "Recording Enabled", the header line, one row per sample, and "End recording".
//
// Each row is formatted into a bounded buffer, its decimal points made '.' whatever locale the
// host process has set, and written and flushed at once: a host that dies mid-flight leaves every
// row written so far, whole. The FILE stream is the only thing the module allocates.

#include "recorder/data_log.h"

#include <cstdio>
#include <iterator>

#include "frame/convert.h"
#include "frame/text.h"
#include "recorder/readout.h"

namespace corvane {

namespace {

int32_t recording = 0;    // the log file is open
int32_t logging = 0;      // rows are written at each sample; set and cleared with recording
int32_t row_counter = 0;  // samples since load or since the last failed open
std::FILE* log_file = nullptr;

constexpr int32_t kCounterLimit = 2147483647;
constexpr Format kCounterFormat = "%5d";

constexpr const char* kFileName = "data_log.txt";
constexpr const char* kFirstLine = "Recording Enabled\n";
constexpr const char* kHeader =
    "index\tTAS\tIAS\tmach\talt\tpitch\tAoA\tBeta\tclimb\tgforc\troll\thp\tthrst\tcn1\tcn2\tjetlb\t"
    "torque\n";
constexpr const char* kLastLine = "End recording\n";

// A row is the index ("%5d" of the row counter before this sample's increment), then these
// columns, each after a tab, then "\n": the same text as the one format
//   "%5d\t%5.1f\t%5.1f\t%5.3f\t%5d\t%5.2f\t%5.2f\t%5.2f\t%5d\t%5.2f\t%5d\t%5d\t%5d\t%6.2f\t%6.2f\t%5d\t%5d\n".
// Integer columns take their value truncated toward zero.
struct Column {
  const char* format;
  bool integer;
  const FLOAT64* value;
};

constexpr Column kColumns[] = {
    {"%5.1f", false, &last.tas},   {"%5.1f", false, &last.ias},     {"%5.3f", false, &last.mach},
    {"%5d", true, &last.altitude}, {"%5.2f", false, &last.pitch},   {"%5.2f", false, &last.aoa},
    {"%5.2f", false, &last.beta},  {"%5d", true, &last.climb},      {"%5.2f", false, &last.g},
    {"%5d", true, &last.roll},     {"%5d", true, &last.horsepower}, {"%5d", true, &last.thrust},
    {"%6.2f", false, &last.cn1},   {"%6.2f", false, &last.cn2},     {"%5d", true, &last.lbt},
    {"%5d", true, &last.torque},
};
static_assert(std::size(kColumns) == 16, "seventeen columns with the index");

// Fields are not cut: each takes the room it needs. The longest fractional field is a sign, the
// 309 digits of the largest double, the point and three decimals; an integer field is at most a
// sign and ten digits. Nine fractional and eight integer fields, sixteen tabs, the line end.
constexpr int kLongestFraction = 1 + 309 + 1 + 3;
constexpr int kLongestInteger = 11;
constexpr int kRowCapacity = 9 * kLongestFraction + 8 * kLongestInteger + 16 + 1 + 1;

void write_line(const char* text) {
  std::fputs(text, log_file);
  std::fflush(log_file);
}

void write_row() {
  char row[kRowCapacity];
  int length = std::snprintf(row, sizeof row, "%5d", row_counter);
  for (const Column& column : kColumns) {
    // Room for the tab, the field and, after the last one, "\n" and the terminator.
    if (length < 0 || length + 2 >= kRowCapacity) return;
    row[length++] = '\t';
    char* field = row + length;
    const std::size_t room = static_cast<std::size_t>(kRowCapacity - length);
    const int written = column.integer
                            ? std::snprintf(field, room, column.format, to_int32(*column.value))
                            : std::snprintf(field, room, column.format, *column.value);
    if (written < 0 || static_cast<std::size_t>(written) >= room) return;
    length += written;
  }
  if (length + 2 > kRowCapacity) return;
  row[length++] = '\n';
  row[length] = '\0';
  normalise_decimal_point(row);
  write_line(row);
}

}  // namespace

void log_sample() {
  if (logging) write_row();
  if (row_counter < kCounterLimit) ++row_counter;
}

void end_recording() {
  if (!recording) return;
  write_line(kLastLine);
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
  log_file = std::fopen(kFileName, "w");
  if (log_file == nullptr) {
    // Shown only by the icons, which stay red, and the counter, which counts on from 0.
    recording = 0;
    logging = 0;
    row_counter = 0;
    return 1;
  }
  recording = 1;
  logging = 1;
  std::fputs(kFirstLine, log_file);
  write_line(kHeader);
  return 1;
}

FLOAT64 GAUGE_CALL row_counter_update(ELEMENT_STRING* element) {
  write_readout(element, kCounterFormat.text(), row_counter);
  return element->source_var[0].value;
}

FLOAT64 GAUGE_CALL play_icon_update(ELEMENT_ICON*) { return recording ? 0 : 1; }

FLOAT64 GAUGE_CALL pause_icon_update(ELEMENT_ICON*) { return logging ? 0 : 1; }

}  // namespace corvane
