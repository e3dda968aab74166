// The phases of a recorded flight, read from the Flight profile table of its provenance file, as
// the workbench marks them on its timeline.

#include "host/flights/provenance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/serve/session.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using gaugehost::FlightPhase;
using gaugehost::FlightSpan;

// A flight whose first row is at sim 10 s, of 181 rows: 10 s of rows, the last at sim 20 s.
constexpr FlightSpan kFlight{10.0, 181};

std::string provenance(const std::string& rows) {
  return "# flight.csv: a test\n\nSome words.\n\n## Flight profile\n\nTimes are sim seconds.\n\n"
         "| sim | +t | segment | what happens |\n"
         "|---:|---:|---|---|\n" +
         rows + "\nWhat happened:\n\n## Columns\n\n| # | property |\n|---:|---|\n| 1 | x |\n";
}

TEST(FlightPhases, TheProfileTableLaidOnTheFlight) {
  std::vector<FlightPhase> phases;
  std::string error;
  ASSERT_TRUE(
      gaugehost::parse_flight_phases("p.md",
                                     provenance("| 9.99 | 0.00 | line-up | brakes on |\n"
                                                "| 12.50 | 2.51 | take-off-roll | full power |\n"
                                                "| 13.02 | 3.02 | rotate | |\n"
                                                "| 20.03 | 10.04 | end | recording ends |\n"),
                                     kFlight, phases, error))
      << error;
  // A start a little before the first row is at it; the segment at the flight's end is none.
  ASSERT_EQ(phases.size(), 3u);
  EXPECT_EQ(phases[0].name, "line-up");
  EXPECT_EQ(phases[0].what, "brakes on");
  EXPECT_EQ(phases[0].seconds, 0.0);
  EXPECT_EQ(phases[0].row, 0u);
  EXPECT_EQ(phases[1].name, "take-off-roll");
  EXPECT_NEAR(phases[1].seconds, 2.5, 1e-9);
  EXPECT_EQ(phases[1].row, 45u) << "2.5 s is row 45 exactly";
  EXPECT_EQ(phases[2].what, "");
  EXPECT_EQ(phases[2].row, 55u) << "the first row at or after 3.02 s (54 is at 3.00 s)";
}

TEST(FlightPhases, AMalformedOrForeignTableIsRefusedWithItsLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // what the message holds
  };
  const Case cases[] = {
      {"no Flight profile section", "# flight.csv\n\n## Columns\n", "p.md:3: expected a section"},
      {"an empty file", "", "p.md:1: expected a section"},
      {"a section without its table",
       "## Flight profile\n\nNothing was recorded.\n\n## Columns\n| # | property |\n",
       "p.md:5: expected the Flight profile table before the next section"},
      {"a table without a sim column",
       "## Flight profile\n| time | segment |\n|---|---|\n| 10 | a |\n",
       "p.md:2: expected the table's columns `sim` and `segment`"},
      {"no rule under the header", "## Flight profile\n| sim | segment |\n| 10 | a |\n",
       "p.md:3: expected the rule under the table's header"},
      {"a row with a cell too few", provenance("| 12.00 | 2.00 | climb |\n"),
       "p.md:11: expected 4 cells, as the header has, not 3"},
      {"a time that is not a number", provenance("| 12.0s | 2.00 | climb | up |\n"),
       "p.md:11: expected a sim time in seconds, not '12.0s'"},
      {"a time that goes back",
       provenance("| 12.00 | 2.00 | climb | up |\n| 11.00 | 1.00 | turn | round |\n"),
       "p.md:12: expected a sim time after 12.00, the segment before's"},
      {"a segment without a name", provenance("| 12.00 | 2.00 |  | up |\n"),
       "p.md:11: expected the segment's name"},
      {"a start a second before the first row", provenance("| 9.00 | 0.00 | line-up | |\n"),
       "p.md:11: segment line-up starts at sim 9.00 s, outside the flight (sim 10.00 s to 20.06 "
       "s)"},
      {"a start a second after the last row", provenance("| 21.10 | 11.10 | end | |\n"),
       "p.md:11: segment end starts at sim 21.10 s, outside the flight"},
  };
  for (const Case& c : cases) {
    std::vector<FlightPhase> phases{{"left over", "", 0, 0}};
    std::string error;
    EXPECT_FALSE(gaugehost::parse_flight_phases("p.md", c.text, kFlight, phases, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(phases.empty()) << c.what;
  }
}

// An editor may begin the file with a byte-order mark, and end its lines in CR LF.
TEST(FlightPhases, AByteOrderMarkAndCrLfAreNoPartOfTheTable) {
  std::vector<FlightPhase> phases;
  std::string error;
  ASSERT_TRUE(gaugehost::parse_flight_phases(
      "p.md",
      "\xEF\xBB\xBF## Flight profile\r\n| sim | segment |\r\n|---|---|\r\n| 12.00 | climb |\r\n"
      "| 13.00 | turn |\r\n",
      kFlight, phases, error))
      << error;
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases[0].name, "climb");
  EXPECT_EQ(phases[0].row, 36u);
}

// A flight file in a folder of its own, with or without a provenance file beside it.
class FlightFolder {
 public:
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_.path() / name, std::ios::binary) << text;
    return (dir_.path() / name).string();
  }

 private:
  ScratchDir dir_{"provenance-test"};
};

// A recording of two samples 10 s apart: 181 rows from sim 10 s.
constexpr const char* kRecording =
    "/sim/time/elapsed-sec,/position/altitude-ft\n10.0,1000\n20.0,2000\n";

TEST(FlightPhases, OnlyARecordingWithAProvenanceFileBesideItHasPhases) {
  FlightFolder folder;
  gaugehost::serve::Session session("");
  std::string error;
  std::string warning;
  // None beside it: no phases, and nothing to say.
  const auto plain =
      session.tracks().add_file(folder.write("plain.csv", kRecording), error, warning);
  ASSERT_TRUE(plain) << error;
  EXPECT_TRUE(session.tracks().info(*plain)->phases.empty());
  EXPECT_EQ(warning, "");

  folder.write("turns.provenance.md", provenance("| 15.00 | 5.00 | turn | left |\n"));
  const auto turns =
      session.tracks().add_file(folder.write("turns.csv", kRecording), error, warning);
  ASSERT_TRUE(turns) << error;
  ASSERT_EQ(session.tracks().info(*turns)->phases.size(), 1u);
  EXPECT_EQ(session.tracks().info(*turns)->phases[0].row, 90u);

  // A malformed one: the flight is offered all the same, without phases, and the reason told.
  folder.write("bad.provenance.md", provenance("| soon | 5.00 | turn | left |\n"));
  const auto bad = session.tracks().add_file(folder.write("bad.csv", kRecording), error, warning);
  ASSERT_TRUE(bad) << error;
  EXPECT_TRUE(session.tracks().info(*bad)->phases.empty());
  EXPECT_NE(warning.find("bad.provenance.md:11: expected a sim time"), std::string::npos)
      << warning;

  // An upload is read from its bytes alone, whatever lies in the server's folders.
  const auto upload = session.tracks().add("turns.csv", kRecording, error);
  ASSERT_TRUE(upload) << error;
  EXPECT_TRUE(session.tracks().info(*upload)->phases.empty());
}

#ifdef SOURCE_DIR
TEST(FlightPhases, TheShippedManeuversFlight) {
  gaugehost::serve::Session session("");
  std::string error;
  std::string warning;
  const auto id = session.tracks().add_file(SOURCE_DIR "/scenarios/flights/c172p-maneuvers.csv",
                                            error, warning);
  ASSERT_TRUE(id) << error;
  EXPECT_EQ(warning, "");
  const std::vector<FlightPhase> phases = session.tracks().info(*id)->phases;
  // 18 segments, the last of which is the end of the recording.
  ASSERT_EQ(phases.size(), 17u);
  EXPECT_EQ(phases.front().name, "line-up");
  EXPECT_EQ(phases.front().row, 0u);
  EXPECT_EQ(phases[1].name, "take-off-roll");
  EXPECT_NEAR(phases[1].seconds, 21.79 - 16.775, 1e-9);
  EXPECT_EQ(phases[8].name, "steep-turn-right");
  EXPECT_EQ(phases.back().name, "level-at-600");
  EXPECT_LT(phases.back().row, session.tracks().info(*id)->rows);
}
#endif

}  // namespace
