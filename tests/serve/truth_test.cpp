// The flight model's values under the workbench's log: a recording added as a track keeps its
// model values (a track of host values keeps none), and the values are laid against a log at
// the update and in the units where the log's altitude and airspeed agree with them best.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/charts/chart_truth.h"
#include "host/flights/live_source.h"
#include "host/serve/session.h"
#include "support/module_path.h"

namespace {

using gaugehost::ChartTruth;
using gaugehost::LogColumn;
using gaugehost::ModelValues;
using gaugehost::serve::Session;

std::vector<double>& column(ModelValues& m, LogColumn c) {
  return m.columns[static_cast<std::size_t>(c)];
}

// A climbing, weaving flight of `updates` updates: altitude in ft, true airspeed in kt, and
// vertical speed in ft/s, as the flight model gives them.
ModelValues climbing_flight(int updates) {
  ModelValues m;
  m.name = "climb.csv";
  for (int u = 0; u < updates; ++u) {
    column(m, LogColumn::kAlt).push_back(1000 + 3.0 * u + 50 * std::sin(u / 7.0));
    column(m, LogColumn::kTas).push_back(80 + 0.2 * u + 5 * std::cos(u / 11.0));
    column(m, LogColumn::kClimb).push_back(10 + u % 7);
  }
  return m;
}

TEST(ChartTruth, TheModelIsLaidWhereTheLogAgreesWithIt) {
  struct Case {
    int first_update;  // of the log's first row
    bool metric;       // the panel's units
    int rows;
    bool laid;
  };
  const Case cases[] = {
      {0, false, 50, true},  {37, false, 60, true},  {13, true, 40, true},
      {200, true, 80, true}, {0, false, 300, false},  // the log is longer than the flight
  };
  const ModelValues model = climbing_flight(1000);
  const auto& alt = model.columns[static_cast<std::size_t>(LogColumn::kAlt)];
  const auto& tas = model.columns[static_cast<std::size_t>(LogColumn::kTas)];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    // The rows as the recorder writes them: altitude truncated to whole feet or metres.
    std::vector<double> altitudes;
    std::vector<double> airspeeds;
    for (int r = 0; r < c.rows; ++r) {
      const auto u = static_cast<std::size_t>(std::min(c.first_update + 9 * r, 999));
      altitudes.push_back(std::trunc(alt[u] * (c.metric ? 0.3048 : 1)));
      airspeeds.push_back(tas[u] * (c.metric ? 1.852 : 1.1507794480235425));
    }
    ChartTruth truth;
    std::string error;
    ASSERT_EQ(gaugehost::lay_truth_against_log(model, altitudes, airspeeds, 100, truth, error),
              c.laid)
        << error;
    if (!c.laid) {
      EXPECT_NE(error.find("longer"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(truth.first_update, c.first_update);
    EXPECT_EQ(truth.metric, c.metric);
    EXPECT_EQ(truth.index_of(c.first_update + 9.0), 101);
    // In the log's units: the climb in feet a minute, or metres a second, as the panels show it.
    const auto u = static_cast<std::size_t>(c.first_update);
    const double first_alt = truth.columns[static_cast<std::size_t>(LogColumn::kAlt)][u];
    EXPECT_NEAR(first_alt, altitudes[0], 1.0);
    const double climb = truth.columns[static_cast<std::size_t>(LogColumn::kClimb)][u];
    EXPECT_DOUBLE_EQ(climb, (10 + static_cast<int>(u) % 7) * (c.metric ? 0.3048 : 60));
  }
}

// Six hours of cruise, the altitude and airspeed weaving a little: every placing of a long log
// looks much like the next, and the search still finds the one the log was written at, in time
// in proportion to the flight (trying every placing against every row would take minutes here).
// A caller that gives up ends the search.
TEST(ChartTruth, ALongCruiseIsLaidWhereItWasWrittenAndTheSearchCanBeGivenUp) {
  ModelValues model;
  model.name = "cruise.csv";
  const int updates = 6 * 3600 * 18;
  for (int u = 0; u < updates; ++u) {
    column(model, LogColumn::kAlt)
        .push_back(5000 + 50 * std::sin(u / 200.0) + 20 * std::sin(u / 37.0));
    column(model, LogColumn::kTas).push_back(110 + 3 * std::cos(u / 150.0));
  }
  const int first = 123457;
  std::vector<double> altitudes;
  std::vector<double> airspeeds;
  for (int r = 0; first + 9 * r < updates && r < 20000; ++r) {
    altitudes.push_back(std::trunc(column(model, LogColumn::kAlt)[first + 9 * r]));
    airspeeds.push_back(column(model, LogColumn::kTas)[first + 9 * r] * 1.1507794480235425);
  }
  ChartTruth truth;
  std::string error;
  long long asked = 0;
  ASSERT_TRUE(gaugehost::lay_truth_against_log(model, altitudes, airspeeds, 0, truth, error, [&] {
    return ++asked < 0;
  })) << error;
  EXPECT_EQ(truth.first_update, first);
  EXPECT_FALSE(truth.metric);
  EXPECT_GT(asked, 0) << "the search asks whether to go on";

  EXPECT_FALSE(gaugehost::lay_truth_against_log(model, altitudes, airspeeds, 0, truth, error,
                                                [] { return true; }));
  EXPECT_EQ(error, "gave up laying cruise.csv against the log");
}

TEST(ChartTruth, AModelWithoutAirspeedCannotBeLaid) {
  ModelValues model = climbing_flight(100);
  column(model, LogColumn::kTas).clear();
  ChartTruth truth;
  std::string error;
  EXPECT_FALSE(gaugehost::lay_truth_against_log(model, {1000}, {90}, 0, truth, error));
  EXPECT_NE(error.find("true airspeed"), std::string::npos) << error;
}

// What a flight keeps counts toward the bound, not its text: two samples a day apart are a day
// of rows, refused before any of them is kept; and what is kept is counted as it is kept.
TEST(SessionTracks, WhatAFlightKeepsCountsTowardTheBound) {
  // Samples of every column of the live link's protocol, as FlightGear records them.
  const std::string header = gaugehost::live_protocol_header() + "\n";
  const auto sample = [](const char* time) {
    std::string line = time;
    for (std::size_t i = 1; i < gaugehost::live_protocol_columns().size(); ++i) line += ",1";
    return line + "\n";
  };
  Session session(module_path(""));
  std::string error;
  EXPECT_FALSE(session.tracks().add("day.csv", header + sample("0") + sample("86399.9"), error));
  EXPECT_NE(error.find("day.csv is a flight of 1555199 updates of 41 columns: kept in memory it "
                       "would take"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("the workbench keeps at most 256.0 MiB of flights"), std::string::npos)
      << error;
  EXPECT_TRUE(session.tracks().infos().empty());
  EXPECT_EQ(session.tracks().kept_bytes(), 0u);

  // Ten minutes: 10,801 updates of 41 columns and the model's values.
  const std::string ten_minutes = header + sample("0") + sample("600");
  const std::optional<std::size_t> expected =
      session.tracks().measure("ten.csv", ten_minutes, error);
  ASSERT_TRUE(expected) << error;
  EXPECT_GE(*expected, 10801u * 41 * 8);
  const std::optional<int> id = session.tracks().add("ten.csv", ten_minutes, error);
  ASSERT_TRUE(id) << error;
  EXPECT_EQ(session.tracks().info(*id)->rows, 10801u);
  EXPECT_GE(session.tracks().kept_bytes(), 10801u * 41 * 8);
  EXPECT_LE(session.tracks().kept_bytes(), *expected) << "no more than was counted before";
  EXPECT_TRUE(session.tracks().remove(*id));
  EXPECT_EQ(session.tracks().kept_bytes(), 0u);
}

TEST(SessionTracks, ARecordingKeepsItsModelValuesAndATrackNone) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t model_updates;  // 0: no model values
  };
  const Case cases[] = {
      {"recording.csv",
       "/sim/time/elapsed-sec,/position/altitude-ft,/fdm/jsbsim/velocities/vtrue-kts\n"
       "10,1000,90\n11,1010,91\n12,1030,92\n",
       37},
      {"track.csv", "TICK18,ALTITUDE,TRUE_AIRSPEED\n1,304.8,90\n2,305,91\n", 0},
  };
  Session session(module_path(""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::optional<int> id = session.tracks().add(c.name, c.text, error);
    ASSERT_TRUE(id.has_value()) << error;
    const std::shared_ptr<const ModelValues> model = session.tracks().find(*id)->model;
    if (c.model_updates == 0) {
      EXPECT_EQ(model, nullptr);
      continue;
    }
    ASSERT_NE(model, nullptr);
    const auto& alt = model->columns[static_cast<std::size_t>(LogColumn::kAlt)];
    ASSERT_EQ(alt.size(), c.model_updates);
    EXPECT_EQ(alt.size(), session.tracks().info(*id)->rows);
    EXPECT_DOUBLE_EQ(alt[9], 1005);  // half a second in: halfway between the first two samples
    EXPECT_TRUE(session.tracks().remove(*id));
    EXPECT_EQ(session.tracks().find(*id), nullptr) << "forgotten, with its model values";
  }
}

}  // namespace
