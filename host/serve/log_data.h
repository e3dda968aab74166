// The data log's text as the chart takes it: its columns, their units and its rows. No module is
// touched: any thread may call these.

#pragma once

#include <array>
#include <string>
#include <vector>

#include "recorder/log_format.h"

namespace gaugehost::serve {

struct LogData {
  std::vector<std::string> columns;
  std::vector<std::string> units;  // what each column is read in, "" where it has none
  std::vector<std::array<double, data_log::kColumnCount>> rows;
  bool ended = false;
};

// Reads a data log's text (see parse_data_log); the text may end in the middle of a line, which
// is left out.
bool read_log(const std::string& text, LogData& out, std::string& error);
// Where corvane writes its log, in the current folder.
const char* log_file_name();

}  // namespace gaugehost::serve
