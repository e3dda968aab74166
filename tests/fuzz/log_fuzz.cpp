// libFuzzer target: data logs, as gaugehost chart reads them. Any bytes are read as a log; a log
// that is accepted is laid out as a chart and written as SVG, whatever numbers it holds.

#include <cstdint>
#include <string>

#include "host/charts/chart.h"
#include "host/charts/log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gaugehost::DataLog log;
  std::string error;
  if (!gaugehost::parse_data_log("fuzz.txt", std::string(reinterpret_cast<const char*>(data), size),
                                 log, error)) {
    return 0;
  }
  const gaugehost::Chart chart = gaugehost::lay_out_chart(log, "fuzz.txt");
  const std::string svg = gaugehost::chart_svg(chart);
  if (svg.empty()) __builtin_trap();
  return 0;
}
