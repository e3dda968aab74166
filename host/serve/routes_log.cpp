// The data log corvane writes, paged for the chart and streamed for download, straight from the
// file: neither holds the whole log in memory.

#include <cmath>
#include <fstream>

#include "host_thread.h"
#include "http.h"
#include "routes.h"

namespace gaugehost::serve {
namespace {

constexpr long long kFarthestRow = 1LL << 40;
constexpr long long kFarthestByte = 1LL << 50;
constexpr std::size_t kDownloadBlock = 64 << 10;

}  // namespace

void log_rows(Call& call) {
  const auto from = static_cast<std::uint64_t>(integer_param(call, "from", 0, kFarthestRow, 0));
  std::optional<std::uint64_t> at;
  if (call.request.has_param("at")) {
    at = static_cast<std::uint64_t>(integer_param(call, "at", 0, kFarthestByte));
  }
  const std::uint64_t generation = call.context.engine.log_generation();
  std::string error;
  const std::optional<LogPage> page = call.context.log_pages.read(
      Session::log_file_name(), generation, from, at, ServerLimits::kLogRowsPerPage, error);
  if (!page) throw Refusal(Status::kBadRequest, error);
  if (!page->exists) {
    reply(call.response, 200,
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
  reply(call.response, 200, body);
}

// The log as it is when the download begins, sent a block at a time; rows the recorder appends
// meanwhile wait for the next download.
void log_download(Call& call) {
  auto in = std::make_shared<std::ifstream>(Session::log_file_name(), std::ios::binary);
  if (!*in) throw Refusal(Status::kNotFound, "no data log has been written");
  in->seekg(0, std::ios::end);
  const auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, in->tellg()));
  httplib::Response& res = call.response;
  res.set_header("Content-Disposition", "attachment; filename=\"data_log.txt\"");
  res.set_header("Cache-Control", "no-store");
  res.set_content_provider(
      size, "text/plain", [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::string block(std::min(length, kDownloadBlock), '\0');
        in->clear();
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(block.data(), static_cast<std::streamsize>(block.size()));
        if (in->gcount() <= 0) return false;
        return sink.write(block.data(), static_cast<std::size_t>(in->gcount()));
      });
}

}  // namespace gaugehost::serve
