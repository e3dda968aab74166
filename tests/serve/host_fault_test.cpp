// A fault on the host thread (a module that reads or writes where no memory is) stops that thread
// alone: the server's other threads go on, every job is refused with why, the state says the host
// stopped, and a restart brings a new host thread with the gauges that were open.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/serve/host_thread.h"
#include "host/serve/json.h"
#include "host/serve/session.h"
#include "support/module_path.h"

namespace {

using gaugehost::serve::HostThread;
using gaugehost::serve::Json;
using gaugehost::serve::Session;

// An address no memory is mapped at: a write there faults, as a module's stray pointer does.
volatile std::uintptr_t g_nowhere = 16;

void fault_here() { *reinterpret_cast<volatile int*>(g_nowhere) = 1; }

std::unique_ptr<Session> session_with_modules() {
  auto session = std::make_unique<Session>(module_path(""));
  session->files().load_all();
  return session;
}

Json state_of(const HostThread& engine) { return Json::parse(engine.latest()->json); }

// The first published state for which `wanted` holds; the last one if none does within a minute
// (a failure, not a pace the test counts on).
Json state_when(const HostThread& engine, const std::function<bool(const Json&)>& wanted) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::uint64_t seen = 0;
  while (std::chrono::steady_clock::now() < give_up) {
    const auto published = engine.wait_newer(seen, std::chrono::milliseconds(500));
    seen = published->sequence;
    const Json state = Json::parse(published->json);
    if (wanted(state)) return state;
  }
  return state_of(engine);
}

TEST(HostFault, AFaultStopsTheHostThreadAloneAndARestartBringsANewOne) {
  int sessions_made = 0;
  HostThread engine(session_with_modules(), true, [&](std::vector<std::string>&) {
    ++sessions_made;
    return session_with_modules();
  });
  engine.start();
  std::string error;
  ASSERT_TRUE(engine.call([&](Session& s) { s.gauges().open("tessory!tessory", error); },
                          std::chrono::seconds(60)));
  ASSERT_EQ(error, "");
  const Json before = state_when(engine, [](const Json& s) { return !s["open"].empty(); });
  EXPECT_EQ(before["host"]["state"], "running");
  std::vector<std::string> problems;
  EXPECT_FALSE(engine.restart(problems, error)) << "a host thread that runs is not restarted";

  // The job that faults is never done, and its caller is let go once the fault is seen.
  EXPECT_FALSE(engine.call([](Session&) { fault_here(); }, std::chrono::seconds(60)));
  const Json down =
      state_when(engine, [](const Json& s) { return s["host"]["state"] == "stopped"; });
  ASSERT_EQ(down["host"]["state"], "stopped");
  const std::string reason = down["host"]["reason"];
  EXPECT_EQ(reason.rfind("the host thread stopped: ", 0), 0u) << reason;
  EXPECT_TRUE(reason.find("SIGSEGV") != std::string::npos ||
              reason.find("access violation writing 0x10") != std::string::npos)
      << reason;
  EXPECT_EQ(down["running"], false);
  EXPECT_EQ(down["open"], Json::array({"tessory!tessory"}));
  EXPECT_EQ(engine.fault(), reason);
  // Every job is refused at once from now on, saying how to go on.
  EXPECT_FALSE(engine.call([](Session&) {}, std::chrono::seconds(60)));
  EXPECT_NE(engine.refusal().find("/api/host/restart"), std::string::npos) << engine.refusal();

  ASSERT_TRUE(engine.restart(problems, error)) << error;
  EXPECT_EQ(sessions_made, 1);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(engine.fault(), std::nullopt);
  std::vector<std::string> open;
  ASSERT_TRUE(
      engine.call([&](Session& s) { open = s.gauges().open_gauges(); }, std::chrono::seconds(60)));
  EXPECT_EQ(open, std::vector<std::string>{"tessory!tessory"});
  const Json up = state_when(engine, [&](const Json& s) {
    return s["host"]["state"] == "running" && s["sequence"] > down["sequence"] && s["tick"] > 2;
  });
  EXPECT_EQ(up["host"]["state"], "running");
  EXPECT_GT(up["tick"], 2) << "the new host thread updates";
  engine.stop();
}

// Only the host thread is guarded: a fault anywhere else ends the process as it always did.
TEST(HostFaultDeathTest, AFaultOnAnotherThreadStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HostThread engine(session_with_modules(), false);
        engine.start();
        fault_here();
      },
      "");
}

}  // namespace
