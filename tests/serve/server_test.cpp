// The server's own rules, without a socket: which Host headers name this server, and the table
// of routes as the workbench's page shows it.

#include "host/serve/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "frame/host_variables.h"
#include "host/base/net.h"
#include "host/serve/host_thread.h"
#include "host/serve/routes.h"
#include "support/module_path.h"

namespace {

using gaugehost::serve::host_allowed;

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
      {"localhost", "localhost:8123", true},
      {"localhost", "127.0.0.1.evil.com:8123", false},
      {"127.1.2.3", "127.1.2.3:8123", true},
      // Loopback however it is written: the Host check holds, and the address it stands for is
      // a name of it too.
      {"127.1", "evil.com:8123", false},
      {"127.1", "127.0.0.1:8123", true},
      {"127.1", "127.1:8123", true},
      {"0x7f000001", "evil.com:8123", false},
      {"0x7f000001", "127.0.0.1:8123", true},
      {"::ffff:127.0.0.1", "evil.com:8123", false},
      // Another machine's address: the names it has are not known here, so none is refused.
      {"0.0.0.0", "anything.example:8123", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_allowed(c.listen, 8123, c.host), c.allowed) << c.listen << " " << c.host;
  }
  EXPECT_TRUE(host_allowed("127.0.0.1", 80, "localhost")) << "a browser leaves port 80 out";
  // localhost stands for ::1 too where the machine's resolver says so.
  const std::vector<std::string> local = gaugehost::addresses_of("localhost");
  EXPECT_EQ(host_allowed("localhost", 8123, "[::1]:8123"),
            std::find(local.begin(), local.end(), "::1") != local.end());
}

// Loopback by the address a name stands for, not by how it is written: the server's Host check
// and its warning, and the live link's, ask this one function. Only names the resolver answers
// from this machine are tried (numeric forms, and localhost).
TEST(HostCheck, LoopbackByTheAddressNotItsSpelling) {
  for (const char* yes :
       {"127.0.0.1", "127.255.0.9", "::1", "localhost", "LOCALHOST", "127.1", "0x7f000001",
        "2130706433", "127.0.0", "0177.0.0.1", "::ffff:127.0.0.1", "0:0:0:0:0:0:0:1"}) {
    EXPECT_TRUE(gaugehost::is_loopback(yes)) << yes;
  }
  for (const char* no : {"", "127", "1127.0.0.1", "0.0.0.0", "::", "10.0.0.1", "0x0a000001",
                         "::ffff:10.0.0.1", "128.0.0.1"}) {
    EXPECT_FALSE(gaugehost::is_loopback(no)) << no;
  }
  EXPECT_EQ(gaugehost::addresses_of("127.1"), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(gaugehost::addresses_of("0x7f000001"), std::vector<std::string>{"127.0.0.1"});
}

#ifdef SOURCE_DIR
TEST(Routes, TheWorkbenchPageHoldsTheTableOfRoutesAsServePrintsIt) {
  std::ifstream in(SOURCE_DIR "/docs/workbench.md", std::ios::binary);
  ASSERT_TRUE(in) << "cannot read docs/workbench.md";
  std::ostringstream text;
  text << in.rdbuf();
  const std::string table = gaugehost::serve::route_reference_markdown();
  EXPECT_NE(text.str().find(table), std::string::npos)
      << "docs/workbench.md is out of date; its table of routes should read (gaugehost serve "
         "--routes):\n"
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

// A value is shown with enough decimals to tell a change of the last digit of the readout that
// shows it, and with no decimal that no readout needs: the readout's last digit, in the host's
// unit, lies in [10^-decimals, 10^(1-decimals)) (or at or above 1 for whole numbers).
TEST(VariableRanges, ValuesAreShownToTheDigitsTheReadoutsShow) {
  struct Case {
    const char* name;
    double last_digit;  // of the finest readout showing it, in the host's unit
  };
  const Case cases[] = {
      {"ALTITUDE", 0.3048},                   // 1 ft, in m
      {"GROUND_ALTITUDE", 0.3048 * 256},      // 1 ft, in 1/256 m
      {"TRUE_AIRSPEED", 0.1 / 1.150779},      // 0.1 mph, in kt
      {"PITCH", 0.1},                         // deg
      {"BANK", 0.1},                          // deg
      {"HEADING", 1},                         // whole degrees
      {"MACH", 0.001 * 20480},                // Mach 0.001
      {"VERTICAL_SPEED", 0.01 * 256},         // 0.01 m/s
      {"LOAD_FACTOR", 0.01 / 0.0015889},      // 0.01 g
      {"MANIFOLD_PRESSURE", 0.1 / 0.014139},  // 0.1 inHg
      {"ENGINE_POWER", 550},                  // 1 hp
      {"FUEL_FLOW", 0.01 * 6},                // 0.01 US gal/h
      {"FUEL_MAIN", 0.1},                     // US gal
      {"ENGINE1_FUEL_FLOW", 0.01},            // lb/h
      {"EXHAUST_GAS_SHOWN", 0.01},            // as given
      {"FAN_SPEED_1", 0.1},                   // as given
      {"BATTERY_VOLTAGE", 0.1},               // V
      {"HYDRAULIC_PRESSURE", 144},            // 1 psi
      {"PROPELLER_ANGLE", 0.1 / 57.2519},     // 0.1 deg, in rad
      {"ELEVATOR", 0.1 / 57.29578},           // 0.1 deg, in rad
      {"ELEVATOR_TRIM", 0.01 / 57.29578},     // 0.01 deg, in rad
      {"ANGLE_OF_ATTACK", 0.1 / 57.29578},    // 0.1 deg, in rad
      {"CENTRE_OF_GRAVITY", 0.001},           // 0.1 %
  };
  for (const Case& c : cases) {
    const auto r = gaugehost::serve::variable_range(c.name);
    ASSERT_TRUE(r.has_value()) << c.name;
    const double shown = std::pow(10.0, -r->decimals);
    EXPECT_LE(shown, c.last_digit * (1 + 1e-9)) << c.name << ": too few decimals";
    if (r->decimals > 0) {
      EXPECT_LT(c.last_digit, 10 * shown) << c.name << ": a decimal too many";
    }
  }
}

}  // namespace

namespace route_fields {

using gaugehost::serve::BodyKind;
using gaugehost::serve::FieldKind;
using gaugehost::serve::FieldRule;
using gaugehost::serve::Refusal;
using gaugehost::serve::Route;

// A request to a route holding the given whole-number fields: in its JSON body for a command,
// in its query otherwise. Every other whole-number field the route requires is at its lowest.
struct Request {
  httplib::Request request;
  httplib::Response response;
  std::string body;
};

void fill(const Route& route, const std::map<std::string, long long>& values, Request& r) {
  nlohmann::json body = nlohmann::json::object();
  for (const FieldRule& asked : route.asked_fields) {
    const auto given = values.find(asked.name);
    if (given == values.end() && !asked.required) continue;
    if (asked.kind == FieldKind::kText && given == values.end()) {
      body[asked.name] = "a";  // a text of the right kind; its meaning is the handler's
      r.request.params.emplace(asked.name, "a");
      continue;
    }
    if (asked.kind == FieldKind::kNumber && given == values.end()) {
      body[asked.name] = 1;
      continue;
    }
    const long long v = given == values.end() ? asked.min : given->second;
    body[asked.name] = v;
    r.request.params.emplace(asked.name, std::to_string(v));
  }
  if (route.body == BodyKind::kCommand) r.body = body.dump();
}

// What check_fields says of a request: "" when it lets it through to the handler.
std::string checked(gaugehost::serve::HostThread& engine, const Route& route,
                    const std::map<std::string, long long>& values) {
  Request r;
  fill(route, values, r);
  gaugehost::serve::ServeContext context{engine, {}, {}, {}, {}, {}, {}};
  const gaugehost::serve::Call call{r.request, r.response, context, r.body};
  try {
    gaugehost::serve::check_fields(call, route);
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  return "";
}

// Every whole-number field of every route is refused just past the limits the table prints, and
// taken at them, before any handler runs: the limits are the ones checked.
TEST(Routes, EveryWholeNumberFieldIsCheckedAtTheLimitsTheTablePrints) {
  gaugehost::serve::HostThread engine(std::make_unique<gaugehost::serve::Session>(module_path("")),
                                      false);
  for (const Route& route : gaugehost::serve::route_table()) {
    for (const FieldRule& asked : route.asked_fields) {
      if (asked.kind != FieldKind::kWhole || asked.path_group > 0) continue;
      SCOPED_TRACE(std::string(route.method) + " " + route.path + " " + asked.name);
      EXPECT_EQ(checked(engine, route, {{asked.name, asked.min}}), "");
      EXPECT_EQ(checked(engine, route, {{asked.name, asked.max}}), "");
      if (asked.min > LLONG_MIN) {
        EXPECT_NE(checked(engine, route, {{asked.name, asked.min - 1}}).find(asked.name),
                  std::string::npos);
      }
      if (asked.max < LLONG_MAX) {
        EXPECT_NE(checked(engine, route, {{asked.name, asked.max + 1}}).find(asked.name),
                  std::string::npos);
      }
    }
  }
}

}  // namespace route_fields
