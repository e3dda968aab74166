// The flights kept to replay, read by their file names' extensions and bounded in memory.

#include "tracks.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "frame/host_variables.h"
#include "host/base/files.h"
#include "host/charts/chart_truth.h"
#include "host/flights/flight_recording.h"
#include "host/flights/flight_source.h"

namespace gaugehost::serve {
namespace {

// Readers of flights by file name extension: a function that fills a Track from the file's
// bytes. A CSV file is a track or a recorded flight, by its header.
struct TrackFormat {
  const char* extension;  // lower case, with its dot
  // Counts a flight's rows and columns without keeping them; the row count is handed to `read` as
  // its last argument.
  bool (*measure)(const std::string& path, const std::string& bytes, FlightSize& out,
                  std::string& error);
  bool (*read)(const std::string& path, const std::string& bytes, Track& out, std::string& error,
               std::size_t rows);
};
constexpr TrackFormat kTrackFormats[] = {
    {".csv", measure_flight, parse_flight},
};

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const TrackFormat* format_of(const std::string& name, std::string& error) {
  // "Flight.CSV" gives ".csv", the form the table holds.
  const std::string extension = lowered(utf8_of(file_path(name).extension()));
  const auto format = std::find_if(std::begin(kTrackFormats), std::end(kTrackFormats),
                                   [&](const TrackFormat& f) { return extension == f.extension; });
  if (format != std::end(kTrackFormats)) return format;
  error = "no reader for flight tracks named *" + extension + " (tracks are CSV files)";
  return nullptr;
}

// What a flight of that size takes kept: its rows, and a recording's model values.
std::size_t flight_bytes(const std::string& name, const std::string& bytes,
                         const FlightSize& size) {
  std::string first;
  LineReader lines;
  // Only the first line is needed to tell a recording from a track; with no newline, find gives
  // npos and substr takes the whole text.
  lines.open_text(name, bytes.substr(0, bytes.find('\n')));
  const bool recording = lines.next(first) && is_recording_header(first);
  return size.bytes() + (recording ? model_values_bytes(size.rows) : 0);
}

std::string mebibytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

// Word column 12 is "w12"; another column takes its variable's name, or its bare number where the
// table has none.
std::string column_label(const Target& c) {
  if (c.word) return "w" + std::to_string(c.index);
  if (const GaugeHostVariable* v = gauge_host_variable(c.index)) return v->name;
  return std::to_string(c.index);
}

}  // namespace

Tracks::Tracks() = default;
Tracks::~Tracks() = default;

std::optional<int> Tracks::add(const std::string& name, const std::string& bytes,
                               std::string& error) {
  const TrackFormat* format = format_of(name, error);
  if (format == nullptr) return std::nullopt;
  // What the flight will take is counted before any of it is kept: its rows, not its text.
  FlightSize size;
  if (!format->measure(name, bytes, size, error)) return std::nullopt;
  const std::size_t needed = flight_bytes(name, bytes, size);
  const std::string file = utf8_of(file_path(name).filename());
  // With 200 MiB kept, a flight of 56 MiB still fits exactly and one of 60 MiB is refused. Nothing
  // has changed yet, so a refusal leaves the flights as they were.
  if (kept_bytes() + needed > kMostBytes) {
    error = file + " is a flight of " + std::to_string(size.rows) + " updates of " +
            std::to_string(size.columns) + " columns: kept in memory it would take " +
            mebibytes(needed) + ", and the workbench keeps at most " + mebibytes(kMostBytes) +
            " of flights (" + mebibytes(kept_bytes()) + " kept now)";
    return std::nullopt;
  }
  // The bound does not promise that the machine has the memory. The entry joins the list last, so
  // a failed allocation on the way leaves entries_ untouched; at most an id is skipped.
  try {
    auto track = std::make_shared<Track>();
    if (!format->read(name, bytes, *track, error, size.rows)) return std::nullopt;
    // A recording's model values, for the chart's lines under the log; a track has none.
    auto model = std::make_shared<ModelValues>();
    std::string ignored;
    // A failure here does not refuse the flight: it is kept without model values and the reason is
    // dropped.
    const bool modelled =
        read_model_values(name, &bytes, *model, ignored, size.rows) && !model->empty();
    TrackEntry entry;
    entry.id = next_id_++;
    entry.name = file;
    // What was really built is counted, not the estimate `needed`, and before the move below
    // empties `track`.
    entry.bytes = track->bytes() + (modelled ? model->bytes() : 0);
    entry.flight = std::move(track);
    if (modelled) entry.model = std::move(model);
    entries_.push_back(std::move(entry));
    return entries_.back().id;
  } catch (const std::bad_alloc&) {
    error = "not enough memory to keep " + file + " (" + mebibytes(needed) + ")";
    return std::nullopt;
  }
}

std::optional<int> Tracks::add_file(const std::string& path, std::string& error,
                                    std::string& warning) {
  std::string bytes;
  if (!read_file(path, bytes, error)) return std::nullopt;
  const std::optional<int> id = add(path, bytes, error);
  if (!id) return id;
  if (const std::optional<double> first = recording_first_sim_time(bytes)) {
    // add puts a new entry at the end, so back() is the flight just read. Trouble with its phases
    // only fills `warning`; the id is returned all the same.
    TrackEntry& entry = entries_.back();
    const FlightSpan span{*first, entry.flight->rows()};
    if (!flight_phases_beside(path, span, entry.phases, warning)) {
      warning =
          "no phases on the timeline of " + utf8_of(file_path(path).filename()) + ": " + warning;
    }
  }
  return id;
}

std::optional<int> Tracks::upload(const std::string& name, const std::string& bytes, int keep,
                                  std::string& error) {
  const std::optional<std::size_t> needed = measure(name, bytes, error);
  if (!needed) return std::nullopt;
  // A flight over the whole bound could never fit, so no upload is forgotten for it; add then
  // refuses it with the sizes.
  if (*needed <= kMostBytes) make_room(*needed, keep);
  const std::optional<int> id = add(name, bytes, error);
  if (id) entries_.back().uploaded = true;
  return id;
}

// Forgets the oldest uploads but `keep` until a flight that takes `bytes` fits beside the
// flights kept (add refuses it if it still does not).
void Tracks::make_room(std::size_t bytes, int keep) {
  auto uploads = [this] {
    return std::count_if(entries_.begin(), entries_.end(),
                         [](const TrackEntry& e) { return e.uploaded; });
  };
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Strictly fewer, to leave a place for the newcomer: with 16 uploads kept, one goes and the
    // new flight is again the sixteenth. Count and bytes are taken anew each round, as an erase
    // changes them.
    const bool fits =
        static_cast<std::size_t>(uploads()) < kMostUploads && kept_bytes() + bytes <= kMostBytes;
    if (fits) return;
    // Flights added other than by upload are never forgotten here, nor is `keep`; if the loop runs
    // out, add checks the bytes again.
    if (!it->uploaded || it->id == keep) {
      ++it;
      continue;
    }
    it = entries_.erase(it);
  }
}

std::optional<std::size_t> Tracks::measure(const std::string& name, const std::string& bytes,
                                           std::string& error) const {
  const TrackFormat* format = format_of(name, error);
  if (format == nullptr) return std::nullopt;
  FlightSize size;
  if (!format->measure(name, bytes, size, error)) return std::nullopt;
  return flight_bytes(name, bytes, size);
}

std::size_t Tracks::kept_bytes() const {
  std::size_t total = 0;
  for (const TrackEntry& e : entries_) total += e.bytes;
  return total;
}

bool Tracks::remove(int id) {
  // Ids come from a counter that only grows, so one is not reused and at most one entry matches;
  // an unknown id gives false.
  return std::erase_if(entries_, [id](const TrackEntry& e) { return e.id == id; }) != 0;
}

// The pointer is into entries_, so it holds only until a flight is next added or forgotten. Ids
// begin at 1, so 0 finds nothing.
const TrackEntry* Tracks::find(int id) const {
  for (const TrackEntry& e : entries_) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

std::optional<TrackInfo> Tracks::info(int id) const {
  const TrackEntry* e = find(id);
  if (e == nullptr) return std::nullopt;
  TrackInfo info;
  info.id = id;
  info.name = e->name;
  info.rows = e->flight->rows();
  info.phases = e->phases;
  for (const Target& c : e->flight->columns) info.columns.push_back(column_label(c));
  return info;
}

std::vector<TrackInfo> Tracks::infos() const {
  std::vector<TrackInfo> out;
  // info cannot come back empty here, as each id is taken from the entry itself.
  for (const TrackEntry& e : entries_) out.push_back(*info(e.id));
  return out;
}

}  // namespace gaugehost::serve
