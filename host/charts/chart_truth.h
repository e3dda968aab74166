// The flight model's values drawn under a chart of a log that a replay of a recorded flight
// wrote: the recording is resampled as the replay fed it, update by update, and laid against
// the log's rows, one every 9 updates, at the update where its altitude and airspeed agree best,
// in the units (US or metric) that fit the log best.

#pragma once

#include <string>
#include <vector>

#include "log_reader.h"

namespace gaugehost {

struct ChartTruth {
  std::string name;         // the recording's file name
  bool metric = false;      // the log's units
  double first_update = 0;  // the update of the log's first row
  double first_index = 0;   // that row's index
  // A value per update of the recording for every column the model has, in the log's units;
  // empty for a column it has none for.
  std::vector<std::vector<double>> columns = std::vector<std::vector<double>>(kLogColumnCount);

  // The log index of update u.
  double index_of(double u) const { return first_index + (u - first_update) / 9; }
};

// Reads the recording and lays it against the log's rows (their altitude and TAS, in order, and
// the first row's index); false with a reason.
bool read_chart_truth(const std::string& recording_path, const std::vector<double>& altitudes,
                      const std::vector<double>& airspeeds, double first_index, ChartTruth& out,
                      std::string& error);

}  // namespace gaugehost
