// The flight model's values drawn under a chart of a log that a replay of a recorded flight
// wrote: the recording is resampled as the replay fed it, update by update, and laid against
// the log's rows, one every 9 updates, at the update where its altitude and airspeed agree best,
// in the units (US or metric) that fit the log best.
//
// Two steps, so that a host that keeps a recording (the workbench) reads its model values once
// and lays them against its log as the log grows: read_model_values, then lay_truth_against_log.

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "log_reader.h"

namespace gaugehost {

// A recording's flight-model values, one per update, in US units, for every log column the
// model has; empty for a column it has none for, and all empty for a flight that is a track.
struct ModelValues {
  std::string name;  // the recording's file name
  std::vector<std::vector<double>> columns = std::vector<std::vector<double>>(kLogColumnCount);

  bool empty() const;
  // What it takes in memory.
  std::size_t bytes() const;
};

// The most the model values of a flight of `updates` updates take: every column the model can
// have, a value per update.
std::size_t model_values_bytes(std::size_t updates);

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

// Reads the model's values of the flight at path (from text when given, else from the file);
// false with a reason. A track reads as no values at all, after its first row. With the flight's
// updates known, each column takes room for them at once.
bool read_model_values(const std::string& path, const std::string* text, ModelValues& out,
                       std::string& error, std::size_t updates = 0);

// Lays the model against the log's rows (their altitude and TAS, in order, and the first row's
// index); false with a reason. Takes time in proportion to the flight's updates; give_up, asked
// along the way, ends it early (false, "gave up ...") for a caller that no longer wants it.
bool lay_truth_against_log(const ModelValues& model, const std::vector<double>& altitudes,
                           const std::vector<double>& airspeeds, double first_index,
                           ChartTruth& out, std::string& error,
                           const std::function<bool()>& give_up = {});

// Both steps, for a recording file.
bool read_chart_truth(const std::string& recording_path, const std::vector<double>& altitudes,
                      const std::vector<double>& airspeeds, double first_index, ChartTruth& out,
                      std::string& error);

}  // namespace gaugehost
