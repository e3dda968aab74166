// The data log's text read for the chart.

#include "log_data.h"

#include <algorithm>

#include "host/charts/chart.h"
#include "host/charts/log_reader.h"

namespace gaugehost::serve {

bool read_log(const std::string& text, LogData& out, std::string& error) {
  // The recorder may be in the middle of a row: read up to the last whole line.
  const std::size_t last = text.find_last_of('\n');
  const std::string whole = last == std::string::npos ? std::string() : text.substr(0, last + 1);
  out = LogData();
  for (std::size_t c = 0; c < kLogColumnCount; ++c) {
    out.columns.push_back(data_log::kColumns[c].name);
    out.units.push_back(chart_unit(static_cast<LogColumn>(c)));
  }
  DataLog log;
  if (!parse_data_log(log_file_name(), whole, log, error)) return false;
  out.ended = log.ended;
  out.rows.reserve(log.rows.size());
  for (const LogRow& row : log.rows) {
    std::array<double, kLogColumnCount> r{};
    std::copy(row.begin(), row.end(), r.begin());
    out.rows.push_back(r);
  }
  return true;
}

const char* log_file_name() { return data_log::kFileName; }

}  // namespace gaugehost::serve
