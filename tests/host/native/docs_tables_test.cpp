// The reference tables of the documentation are the ones gaugehost prints (--reference): the
// script commands and the host variables on the scenario language's page, what a recorded flight
// feeds them on the flights' page. A row added to a table and not to its page fails here.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/flights/flight_recording.h"
#include "host/scripts/script.h"

namespace {

std::string page_text(const std::string& page) {
  std::ifstream in(SOURCE_DIR "/" + page, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Docs, HoldTheTablesOfCommandsHostVariablesAndTheFeedAsGaugehostPrintsThem) {
  struct Case {
    const char* page;
    std::string table;
  };
  const Case cases[] = {
      {"docs/scenario-language.md", gaugehost::command_reference_markdown()},
      {"docs/scenario-language.md", gaugehost::variable_reference_markdown()},
      {"docs/flights.md", gaugehost::recording_feed_markdown()},
  };
  for (const Case& c : cases) {
    const std::string text = page_text(c.page);
    ASSERT_FALSE(text.empty()) << "cannot read " << c.page;
    EXPECT_NE(text.find(c.table), std::string::npos)
        << c.page << " is out of date; its table should read (gaugehost --reference):\n"
        << c.table;
  }
}

}  // namespace
