// A data log to a chart file: the log read twice, row by row, the chart laid out and written as
// SVG or, in the Windows build, painted and written as PNG.

#include "chart.h"

#include "chart_truth.h"
#include "host/base/files.h"

namespace gaugehost {

bool write_chart(const std::string& log_path, const std::string& output_path, std::string& error,
                 const std::string& recording_path) {
  const std::string extension = extension_of(output_path);
  if (extension != ".svg" && extension != ".png") {
    error = "expected a chart file name ending in .png or .svg, not '" + output_path + "'";
    return false;
  }
  const LogRows rows = [&](const std::function<void(const LogRow&)>& visit, LogEnding& ending,
                           std::string& failure) {
    LogReader reader;
    if (!reader.open(log_path, failure)) return false;
    LogRow row;
    while (reader.next(row)) visit(row);
    if (!reader.error().empty()) {
      failure = reader.error();
      return false;
    }
    ending = {reader.ended(), reader.cut()};
    return true;
  };
  ChartTruth truth;
  if (!recording_path.empty()) {
    // The rows' altitudes and airspeeds, to lay the model against them.
    std::vector<double> altitudes;
    std::vector<double> airspeeds;
    double first_index = 0;
    LogEnding ignored;
    const bool read = rows(
        [&](const LogRow& row) {
          if (altitudes.empty()) first_index = row[static_cast<std::size_t>(LogColumn::kIndex)];
          altitudes.push_back(row[static_cast<std::size_t>(LogColumn::kAlt)]);
          airspeeds.push_back(row[static_cast<std::size_t>(LogColumn::kTas)]);
        },
        ignored, error);
    if (!read ||
        !read_chart_truth(recording_path, altitudes, airspeeds, first_index, truth, error)) {
      return false;
    }
  }
  Chart chart;
  if (!lay_out_chart(rows, file_name_of(log_path), chart, error,
                     recording_path.empty() ? nullptr : &truth)) {
    return false;
  }
  if (extension == ".svg") return replace_file(output_path, chart_svg(chart), error);
  Picture picture;
  std::string png;
  return paint_chart(chart, picture, error) && encode_png(picture, png, error) &&
         replace_file(output_path, png, error);
}

}  // namespace gaugehost
