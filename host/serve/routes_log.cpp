// The data log corvane writes, paged for the chart and streamed for download, straight from the
// file: neither holds the whole log in memory. And the flight model's values under the log when
// the flight replayed is a recording, laid against the log as gaugehost chart --truth lays them.

#include <cmath>
#include <sstream>

#include "host/base/files.h"
#include "host/charts/chart_truth.h"
#include "host_thread.h"
#include "routes.h"
#include "session.h"

namespace gaugehost::serve {
namespace {

constexpr long long kFarthestRow = 1LL << 40;
constexpr long long kFarthestByte = 1LL << 50;
constexpr std::size_t kDownloadBlock = 64 << 10;

// The log columns named in ?columns=alt,TAS (every column the model can have when absent).
std::vector<LogColumn> wanted_columns(const Call& call) {
  std::vector<LogColumn> wanted;
  if (!has_param(call, "columns")) {
    for (const data_log::Column& c : data_log::kColumns) wanted.push_back(c.id);
    return wanted;
  }
  std::istringstream names(param(call, "columns"));
  for (std::string name; std::getline(names, name, ',');) {
    const auto found = std::find_if(std::begin(data_log::kColumns), std::end(data_log::kColumns),
                                    [&](const data_log::Column& c) { return name == c.name; });
    if (found == std::end(data_log::kColumns)) {
      throw Refusal(Status::kBadRequest,
                    "expected ?columns= names of the log's columns, such as alt,TAS");
    }
    wanted.push_back(found->id);
  }
  return wanted;
}

// The flight that feeds the host now, as the chart needs it: its kind, its name and, for a
// recording, its model values.
struct RunningFlight {
  std::string source = "none";  // "recording", "track", "live" or "none"
  std::string name;
  std::shared_ptr<const ModelValues> model;
};

RunningFlight running_flight(Call& call) {
  auto flight = std::make_shared<RunningFlight>();
  ServeContext& context = call.context;
  const bool ran = context.engine.call(
      [flight, &context](Session& session) {
        const std::optional<TrackInfo> track = session.track(context.track_in_use);
        if (session.live_on()) {
          flight->source = "live";
        } else if (track) {
          flight->name = track->name;
          flight->model = session.track_model(track->id);
          flight->source = flight->model ? "recording" : "track";
        }
      },
      std::chrono::milliseconds(10000));
  if (!ran) throw Refusal(Status::kUnavailable, "the host is busy");
  return *flight;
}

// The rows' altitudes and true airspeeds, and the first row's index: what the model is laid by.
struct LogCourse {
  std::vector<double> altitudes;
  std::vector<double> airspeeds;
  double first_index = 0;
};

bool read_log_course(LogCourse& out, std::string& error) {
  LogReader reader;
  if (!reader.open(Session::log_file_name(), error)) return false;
  LogRow row;
  while (reader.next(row)) {
    if (out.altitudes.empty()) out.first_index = row[static_cast<std::size_t>(LogColumn::kIndex)];
    out.altitudes.push_back(row[static_cast<std::size_t>(LogColumn::kAlt)]);
    out.airspeeds.push_back(row[static_cast<std::size_t>(LogColumn::kTas)]);
  }
  error = reader.error();
  return error.empty();
}

// The model's values of the wanted columns, one per update from the log's first row to its
// last (a row every 9 updates), in the log's units.
Json truth_json(const ChartTruth& truth, const std::vector<LogColumn>& wanted, std::size_t rows) {
  Json columns = Json::object();
  const auto first = static_cast<std::size_t>(truth.first_update);
  for (LogColumn c : wanted) {
    const std::vector<double>& values = truth.columns[static_cast<std::size_t>(c)];
    if (values.empty()) continue;
    Json column = Json::array();
    for (std::size_t u = first; u < values.size() && u <= first + 9 * (rows - 1); ++u) {
      column.push_back(std::isfinite(values[u]) ? Json(values[u]) : Json(nullptr));
    }
    columns[log_column(c).name] = std::move(column);
  }
  return {{"metric", truth.metric},
          {"first_update", truth.first_update},
          {"first_index", truth.first_index},
          {"updates_per_row", 9},
          {"columns", std::move(columns)}};
}

}  // namespace

void log_truth(Call& call) {
  const std::vector<LogColumn> wanted = wanted_columns(call);
  const RunningFlight flight = running_flight(call);
  Json body = {{"source", flight.source}, {"name", flight.name}, {"truth", nullptr}};
  if (flight.model == nullptr) {
    reply(call, 200, body);
    return;
  }
  LogCourse course;
  ChartTruth truth;
  std::string why;
  if (read_log_course(course, why) &&
      lay_truth_against_log(*flight.model, course.altitudes, course.airspeeds, course.first_index,
                            truth, why)) {
    body["truth"] = truth_json(truth, wanted, course.altitudes.size());
  } else {
    // No log yet, or one this recording did not write: nothing to lay the model against.
    body["reason"] = why;
  }
  reply(call, 200, body);
}

void log_rows(Call& call) {
  const auto from = static_cast<std::uint64_t>(integer_param(call, "from", 0, kFarthestRow, 0));
  std::optional<std::uint64_t> at;
  if (has_param(call, "at")) {
    at = static_cast<std::uint64_t>(integer_param(call, "at", 0, kFarthestByte));
  }
  const std::uint64_t generation = call.context.engine.log_generation();
  std::string error;
  const std::optional<LogPage> page = call.context.log_pages.read(
      Session::log_file_name(), generation, from, at, ServerLimits::kLogRowsPerPage, error);
  if (!page) throw Refusal(Status::kBadRequest, error);
  if (!page->exists) {
    reply(call, 200,
          {{"generation", generation}, {"exists", false}, {"total", 0}, {"rows", Json::array()}});
    return;
  }
  Json rows = Json::array();
  for (const auto& r : page->data.rows) {
    Json row = Json::array();
    for (double v : r) row.push_back(std::isfinite(v) ? Json(v) : Json(nullptr));
    rows.push_back(std::move(row));
  }
  Json body = {{"generation", generation},
               {"exists", true},
               {"total", page->total},
               {"from", page->first_row},
               {"next", page->next},
               {"ended", page->data.ended},
               {"columns", page->data.columns},
               {"units", page->data.units},
               {"rows", rows},
               {"bytes", page->bytes}};
  // Begun but without a row yet, or not a log at all: nothing to chart.
  if (!page->problem.empty()) body["problem"] = page->problem;
  reply(call, 200, body);
}

// The log as it is when the download begins, sent a block at a time; rows the recorder appends
// meanwhile wait for the next download.
void log_download(Call& call) {
  auto in = std::make_shared<ReadOnlyFile>(Session::log_file_name());
  if (!*in) throw Refusal(Status::kNotFound, "no data log has been written");
  const auto size = static_cast<std::size_t>(in->size());
  set_header(call, "Content-Disposition", "attachment; filename=\"data_log.txt\"");
  set_header(call, "Cache-Control", "no-store");
  set_sized_stream(call, size, "text/plain",
                   [in](std::size_t offset, std::size_t length, const WriteBytes& write) {
                     std::string block(std::min(length, kDownloadBlock), '\0');
                     const std::size_t got = in->read(offset, block.data(), block.size());
                     if (got == 0) return false;
                     return write(block.data(), got);
                   });
}

}  // namespace gaugehost::serve
