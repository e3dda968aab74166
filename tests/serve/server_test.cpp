// The server's own rules, without a socket: which Host headers name this server, and the table
// of routes as the README shows it.

#include "host/serve/server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "frame/host_variables.h"

namespace {

using gaugehost::serve::host_allowed;
using gaugehost::serve::is_loopback;

TEST(HostCheck, OnlyTheNamesOfTheLoopbackAddressServedWithItsPort) {
  struct Case {
    const char* listen;
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1:8123", true},
      {"127.0.0.1", "localhost:8123", true},
      {"127.0.0.1", "LocalHost:8123", true},
      {"127.0.0.1", "127.0.0.1:8124", false},
      {"127.0.0.1", "127.0.0.1", false},
      {"127.0.0.1", "127.0.0.2:8123", false},
      {"127.0.0.1", "127.0.0.1.attacker.example:8123", false},
      {"127.0.0.1", "127.evil.com:8123", false},
      {"127.0.0.1", "localhost.evil.com:8123", false},
      {"127.0.0.1", "[::1]:8123", false},
      {"127.0.0.1", "[::1].evil.com:8123", false},
      {"127.0.0.1", "evil.example:8123", false},
      {"127.0.0.1", "", false},
      {"127.0.0.1", "127.0.0.1:8123 ", false},
      {"::1", "[::1]:8123", true},
      {"::1", "localhost:8123", true},
      {"::1", "[::1].evil.com:8123", false},
      {"::1", "127.0.0.1:8123", false},
      {"localhost", "127.0.0.1:8123", true},
      {"localhost", "[::1]:8123", true},
      {"localhost", "localhost:8123", true},
      {"localhost", "127.0.0.1.evil.com:8123", false},
      {"127.1.2.3", "127.1.2.3:8123", true},
      // Another machine's address: the names it has are not known here, so none is refused.
      {"0.0.0.0", "anything.example:8123", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_allowed(c.listen, 8123, c.host), c.allowed) << c.listen << " " << c.host;
  }
  EXPECT_TRUE(host_allowed("127.0.0.1", 80, "localhost")) << "a browser leaves port 80 out";
}

TEST(HostCheck, LoopbackAddresses) {
  for (const char* yes : {"127.0.0.1", "127.255.0.9", "::1", "localhost", "LOCALHOST"}) {
    EXPECT_TRUE(is_loopback(yes)) << yes;
  }
  for (const char* no : {"", "127", "127.0.0", "127.0.0.1.", "127.0.0.1.5", "127.0.0.256",
                         "127.evil.com", "1127.0.0.1", "0.0.0.0", "::", "10.0.0.1"}) {
    EXPECT_FALSE(is_loopback(no)) << no;
  }
}

#ifdef SOURCE_DIR
TEST(Routes, TheReadmeHoldsTheTableOfRoutesAsServePrintsIt) {
  std::ifstream in(SOURCE_DIR "/README.md", std::ios::binary);
  ASSERT_TRUE(in) << "cannot read README.md";
  std::ostringstream text;
  text << in.rdbuf();
  const std::string table = gaugehost::serve::route_reference_markdown();
  EXPECT_NE(text.str().find(table), std::string::npos)
      << "README.md is out of date; its table of routes should read (gaugehost serve --routes):\n"
      << table;
}
#endif

TEST(Routes, EachMethodAndPathOnce) {
  const auto& routes = gaugehost::serve::route_table();
  for (std::size_t a = 0; a < routes.size(); ++a) {
    for (std::size_t b = a + 1; b < routes.size(); ++b) {
      EXPECT_FALSE(std::string(routes[a].method) == routes[b].method &&
                   std::string(routes[a].pattern) == routes[b].pattern)
          << routes[a].method << " " << routes[a].pattern << " twice";
    }
  }
}

TEST(VariableRanges, EveryHostVariableHasASliderRange) {
  for (const GaugeHostVariable& v : kGaugeHostVariables) {
    const auto r = gaugehost::serve::variable_range(v.name);
    ASSERT_TRUE(r.has_value()) << v.name << " has no range";
    EXPECT_LT(r->min, r->max) << v.name;
    EXPECT_GT(r->step, 0) << v.name;
    EXPECT_LE(r->step, r->max - r->min) << v.name << ": not one step";
  }
  EXPECT_FALSE(gaugehost::serve::variable_range("NOT_A_VARIABLE").has_value());
}

}  // namespace
