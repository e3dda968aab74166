// The data log corvane writes, paged and overviewed for the chart and streamed for download,
// straight from the file: none holds the whole log in memory, and the host thread never reads
// it. And the flight model's values under the log when the flight replayed is a recording, laid
// against the log as gaugehost chart --truth lays them.

#include <chrono>
#include <cmath>
#include <sstream>

#include "host/base/files.h"
#include "host/charts/chart.h"
#include "host/charts/chart_truth.h"
#include "host/flights/flight_source.h"
#include "host_thread.h"
#include "log_data.h"
#include "routes.h"
#include "session.h"

namespace gaugehost::serve {
namespace {

constexpr std::size_t kDownloadBlock = 64 << 10;
constexpr std::chrono::seconds kLongestTruthSearch{20};

Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// What the pass over the log has found, as every answer about the log tells it.
Json count_json(std::uint64_t generation, const LogCount& count) {
  Json j = {{"generation", generation}, {"exists", count.exists},   {"rows", count.rows},
            {"bytes", count.bytes},     {"counted", count.counted}, {"reading", count.reading},
            {"ended", count.ended}};
  if (!count.problem.empty()) j["problem"] = count.problem;
  return j;
}

// A column over a bucket: its first, lowest, highest and last values, the lowest and highest in
// the order they came; null where the bucket holds no number of it.
Json bucket_column_json(const BucketColumn& c) {
  if (c.values == 0) return nullptr;
  const double a = c.low_first ? c.low : c.high;
  const double b = c.low_first ? c.high : c.low;
  return Json::array({c.first, a, b, c.last});
}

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
      [flight](Session& session) {
        const std::optional<TrackInfo> track = session.tracks().info(session.transport().chosen());
        if (session.transport().live_on()) {
          flight->source = "live";
        } else if (track) {
          flight->name = track->name;
          flight->model = session.tracks().find(track->id)->model;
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

// A recording lasts at most 24 hours: a log of more rows (a row every 9 updates) is not one
// replay's, and is not read to its end for the model's sake.
constexpr std::size_t kMostCourseRows = kMostUpdates / 9 + 1;

bool read_log_course(LogCourse& out, std::string& error) {
  LogReader reader;
  if (!reader.open(log_file_name(), error)) return false;
  LogRow row;
  while (reader.next(row)) {
    if (out.altitudes.size() == kMostCourseRows) {
      error = "the log has more rows than a recording of 24 hours makes";
      return false;
    }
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
  // The search is given up once the server stops, or once the answer would come too late to be
  // of use, so that no request holds a handler thread, or the server's stop, for long.
  const auto deadline = std::chrono::steady_clock::now() + kLongestTruthSearch;
  bool gave_up = false;
  const auto give_up = [&] {
    gave_up = call.context.engine.stopped() || std::chrono::steady_clock::now() > deadline;
    return gave_up;
  };
  if (read_log_course(course, why) &&
      lay_truth_against_log(*flight.model, course.altitudes, course.airspeeds, course.first_index,
                            truth, why, give_up)) {
    body["truth"] = truth_json(truth, wanted, course.altitudes.size());
  } else if (gave_up) {
    throw Refusal(Status::kUnavailable, why);
  } else {
    // No log yet, or one this recording did not write: nothing to lay the model against.
    body["reason"] = why;
  }
  reply(call, 200, body);
}

void log_overview(Call& call) {
  const std::vector<LogColumn> wanted = wanted_columns(call);
  const auto bucket_rows = static_cast<std::uint64_t>(integer_param(call, fields::kBucketRows));
  const auto from = static_cast<std::size_t>(integer_param(call, fields::kBucketFrom));
  const std::uint64_t generation = call.context.engine.log_generation();
  const LogOverview o =
      call.context.log_pages.overview(log_file_name(), generation, bucket_rows, from);
  Json buckets = Json::array();
  Json values = Json::object();
  for (LogColumn c : wanted) values[log_column(c).name] = Json::array();
  for (const OverviewBucket& b : o.buckets) {
    buckets.push_back(Json::array(
        {b.first_row, b.rows, finite_or_null(b.first_index), finite_or_null(b.last_index)}));
    for (LogColumn c : wanted) {
      values[log_column(c).name].push_back(
          bucket_column_json(b.columns[static_cast<std::size_t>(c)]));
    }
  }
  Json body = count_json(generation, o.count);
  Json names = Json::array();
  Json units = Json::array();
  for (const data_log::Column& c : data_log::kColumns) {
    names.push_back(c.name);
    units.push_back(chart_unit(c.id));
  }
  body["columns"] = std::move(names);
  body["units"] = std::move(units);
  body["bucket_rows"] = o.bucket_rows;
  body["from"] = o.from;
  body["buckets"] = std::move(buckets);
  body["values"] = std::move(values);
  reply(call, 200, body);
}

void log_rows(Call& call) {
  const auto from = static_cast<std::uint64_t>(integer_param(call, fields::kLogFrom));
  std::optional<std::uint64_t> at;
  if (has_param(call, "at")) {
    at = static_cast<std::uint64_t>(integer_param(call, fields::kLogAt));
  }
  const std::uint64_t generation = call.context.engine.log_generation();
  const std::optional<LogPage> page = call.context.log_pages.read(
      log_file_name(), generation, from, at, ServerLimits::kLogRowsPerPage);
  if (!page->exists) {
    reply(call, 200,
          {{"generation", generation}, {"exists", false}, {"total", 0}, {"rows", Json::array()}});
    return;
  }
  Json rows = Json::array();
  for (const auto& r : page->data.rows) {
    Json row = Json::array();
    for (double v : r) row.push_back(finite_or_null(v));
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
  auto in = std::make_shared<ReadOnlyFile>(log_file_name());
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
