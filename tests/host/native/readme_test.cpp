// The README's tables of script commands, host variables and what a recorded flight feeds them
// are the ones gaugehost prints: a row added to a table and not to the README fails here.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/flights/flight_recording.h"
#include "host/scripts/script.h"

namespace {

TEST(Readme, HoldsTheTablesOfCommandsAndHostVariablesAsGaugehostPrintsThem) {
  std::ifstream in(SOURCE_DIR "/README.md", std::ios::binary);
  ASSERT_TRUE(in) << "cannot read README.md";
  std::ostringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  for (const std::string& table :
       {gaugehost::command_reference_markdown(), gaugehost::variable_reference_markdown(),
        gaugehost::recording_feed_markdown()}) {
    EXPECT_NE(readme.find(table), std::string::npos)
        << "README.md is out of date; its table should read (gaugehost --reference):\n"
        << table;
  }
}

}  // namespace
