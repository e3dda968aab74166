/*
 * Opens flight text as a stream of rows and moves those rows between three forms: a source read
 * once from front to back, a Track held in memory, and a track file on disk. Opening looks at the
 * first line to choose the reader, and from then on the callers see only a FlightSource. Reading,
 * measuring and converting all pull rows until next() or skip() gives false, then ask error()
 * whether that was the end or a fault.
 */
#include "flight_source.h"

#include <algorithm>
#include <charconv>

#include "flight_recording.h"
#include "host/base/files.h"
#include "track.h"

namespace gaugehost {

namespace {

// The source for what lines hold, told by their first line: a recording's header names the sim
// time first, a track's header names host variables.
std::unique_ptr<FlightSource> source_of(LineReader lines, std::string& error,
                                        const std::vector<std::string>& truth) {
  std::string first;
  const bool recording = lines.next(first) && is_recording_header(first);
  // The header was read only to choose the reader; putting it back lets the chosen source parse it
  // from the start.
  lines.unread();
  return recording ? recording_source(std::move(lines), truth, error)
                   : track_source(std::move(lines), error);
}

// The shortest text that reads back as value; a word's whole number in plain digits.
void append_number(std::string& line, double value, bool word) {
  char text[32];
  // Without the fixed format, to_chars picks the shorter form, so a word of 100000 would come out
  // as 1e+05.
  const auto result = word
                          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                          : std::to_chars(text, text + sizeof text, value);
  line.append(text, result.ptr);
}

// Replays a shared, read-only track with a position of its own, so several replays can run over
// one Track.
class KeptFlight final : public FlightSource {
 public:
  explicit KeptFlight(std::shared_ptr<const Track> track) : track_(std::move(track)) {}
  const std::vector<Target>& columns() const override { return track_->columns; }
  const std::string& error() const override { return none_; }

 private:
  bool read(TrackRow& row) override {
    if (next_ >= track_->rows()) return false;
    // Every cell is overwritten, empty ones included, so a row reused between calls keeps nothing
    // from the update before.
    row.cells.resize(track_->columns.size());
    for (std::size_t i = 0; i < row.cells.size(); ++i) row.cells[i] = track_->cell(next_, i);
    ++next_;
    return true;
  }
  bool read_past() override {
    if (next_ >= track_->rows()) return false;
    ++next_;
    return true;
  }

  std::shared_ptr<const Track> track_;
  std::size_t next_ = 0;
  std::string none_;
};

}  // namespace

std::unique_ptr<FlightSource> replay_of(std::shared_ptr<const Track> track) {
  return std::make_unique<KeptFlight>(std::move(track));
}

std::unique_ptr<FlightSource> open_flight(const std::string& path, std::string& error,
                                          const std::vector<std::string>& truth) {
  LineReader lines;
  if (!lines.open(path, error)) return nullptr;
  return source_of(std::move(lines), error, truth);
}

std::unique_ptr<FlightSource> open_flight_text(const std::string& path, std::string text,
                                               std::string& error,
                                               const std::vector<std::string>& truth) {
  LineReader lines;
  lines.open_text(path, std::move(text));
  return source_of(std::move(lines), error, truth);
}

// An absent cell still takes a place in both buffers, as 0 with its bit false, because cell()
// finds a value by row * columns + column. A row must therefore have one cell per column.
void Track::add(const TrackRow& row) {
  for (const std::optional<FLOAT64>& cell : row.cells) {
    values.push_back(cell.value_or(0));
    given.push_back(cell.has_value());
  }
}

bool Track::add_within(const TrackRow& row, std::size_t most_cells) {
  if (values.size() + row.cells.size() > most_cells) return false;
  // Growing by doubling would pass the limit: the last growth stops at it.
  if (values.size() + row.cells.size() > values.capacity()) {
    // With rows of 10 cells and a limit of 1000, an empty track asks for room for 64, 128, 256,
    // 512 and then 1000 cells, not 1024.
    const std::size_t room = std::min(most_cells, std::max(2 * values.capacity(), std::size_t{64}));
    values.reserve(room);
    given.reserve(room);
  }
  add(row);
  return true;
}

// Whatever out held is dropped first. After a fault it keeps the rows read before it; rows only
// sizes the buffers and does not limit the reading.
bool read_whole_flight(FlightSource& source, Track& out, std::string& error, std::size_t rows) {
  out = Track{};
  out.columns = source.columns();
  out.values.reserve(rows * out.columns.size());
  out.given.reserve(rows * out.columns.size());
  TrackRow row;
  while (source.next(row)) out.add(row);
  error = source.error();
  return error.empty();
}

bool parse_flight(const std::string& path, const std::string& text, Track& out, std::string& error,
                  std::size_t rows) {
  const std::unique_ptr<FlightSource> flight = open_flight_text(path, text, error);
  return flight != nullptr && read_whole_flight(*flight, out, error, rows);
}

// Sets out only once the whole flight has read without a fault.
bool measure_flight(const std::string& path, const std::string& text, FlightSize& out,
                    std::string& error) {
  const std::unique_ptr<FlightSource> flight = open_flight_text(path, text, error);
  if (flight == nullptr) return false;
  FlightSize size;
  size.columns = flight->columns().size();
  while (flight->skip()) ++size.rows;
  error = flight->error();
  if (!error.empty()) return false;
  out = size;
  return true;
}

std::string column_name(const Target& column) {
  if (column.word) return "w" + std::to_string(column.index);
  if (const GaugeHostVariable* v = gauge_host_variable(column.index)) return v->name;
  // An index with no known variable is named by its number.
  return std::to_string(column.index);
}

bool convert_flight(const std::string& flight_path, const std::string& track_path,
                    std::string& error) {
  const std::unique_ptr<FlightSource> flight = open_flight(flight_path, error);
  if (flight == nullptr) return false;
  PartialFile out;
  if (!out.open(track_path, error)) return false;
  std::string line;
  for (const Target& column : flight->columns()) {
    line += (line.empty() ? "" : ",") + column_name(column);
  }
  out.write(line + "\n");
  TrackRow row;
  while (!out.failed() && flight->next(row)) {
    line.clear();
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      // The comma goes by position, not by whether line is empty: an empty first cell followed by
      // 2 must give ",2".
      if (i > 0) line += ',';
      if (row.cells[i]) append_number(line, *row.cells[i], flight->columns()[i].word);
    }
    line += '\n';
    out.write(line);
  }
  if (!flight->error().empty()) {
    error = flight->error();
    return false;  // the partial file goes with out
  }
  // A failed write also ends the loop and arrives here, so the result is keep()'s to give.
  return out.keep(error);
}

}  // namespace gaugehost
