// The developer's tools of the workbench: the console, which runs the scenario language on the
// workbench's host, the command table it completes from, and what the element tree asks of an
// open gauge beyond its layout (what each callback returned).

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "host/scripts/script.h"
#include "host_thread.h"
#include "routes.h"

namespace gaugehost::serve {
namespace {

const char* kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::kPath:
      return "path";
    case ArgKind::kName:
      return "name";
    case ArgKind::kRest:
      return "rest";
    case ArgKind::kSwitch:
      return "switch";
    case ArgKind::kVariable:
      return "variable";
    case ArgKind::kTarget:
      return "target";
    case ArgKind::kNumber:
      return "number";
    case ArgKind::kWordIndex:
      return "word index";
    case ArgKind::kWordValue:
      return "word value";
    case ArgKind::kUpdates:
      return "updates";
    case ArgKind::kPixel:
      return "pixel";
    case ArgKind::kScale:
      return "scale";
    case ArgKind::kSide:
      return "side";
  }
  return "";
}

// A file's bytes as a data URL carries them.
std::string base64_of(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

// The console's lines are counted from 1 for as long as the server runs, so that a message names
// the line as the console's log numbers it.
int next_console_line() {
  static std::atomic<int> lines{0};
  return ++lines;
}

}  // namespace

Json commands_json() {
  Json commands = Json::array();
  for (const CommandRow& row : command_table()) {
    Json args = Json::array();
    for (const ArgRule& rule : row.args) {
      Json a = {{"kind", kind_name(rule.kind)}, {"name", rule.name}, {"optional", rule.optional}};
      if (rule.keyword != nullptr) a["keyword"] = rule.keyword;
      if (rule.ending != nullptr) a["ending"] = rule.ending;
      args.push_back(std::move(a));
    }
    commands.push_back(
        {{"name", row.name}, {"usage", command_usage(row)}, {"help", row.help}, {"args", args}});
  }
  return commands;
}

// A line typed is "console" at the console's next line; a script file chosen in the page is read
// under its own name from its first line. Either is checked whole before any of it runs.
void console_run(Call& call) {
  const Json body = command_object(call);
  const std::string text = text_field(body, "text");
  std::string path = "console";
  int line = 1;
  if (body.contains("name")) {
    path = text_field(body, "name");
    if (path.empty() || path.find_first_of("/\\") != std::string::npos) {
      throw Refusal(Status::kBadRequest, "expected `name`: a file name without folders");
    }
  } else {
    line = next_console_line();
  }
  HostThread& engine = call.context.engine;
  answer_from_host(
      call,
      [&engine, path, text, line](Session& session) {
        const std::vector<std::string> open = session.open_gauges();
        Session::ConsoleRun ran =
            session.console(path, text, line, [&engine] { engine.count_update(); });
        if (session.open_gauges() != open) engine.gauges_changed();
        Json pictures = Json::array();
        for (const Session::ConsolePicture& p : ran.pictures) {
          pictures.push_back({{"file", p.file}, {"png", base64_of(p.png)}});
        }
        Json out = {{"ok", ran.ok},       {"output", ran.output}, {"error", ran.error},
                    {"lines", ran.lines}, {"pictures", pictures}, {"current", ran.current}};
        if (path == "console") out["line"] = line;
        return out;
      },
      AnswerWhen::kPublished);
}

void gauge_results(Call& call) {
  const std::string gauge = param(call, "gauge");
  answer_from_host(call, [gauge](Session& session) {
    const std::vector<std::string> open = session.open_gauges();
    if (std::find(open.begin(), open.end(), gauge) == open.end()) {
      throw Refusal(Status::kNotFound, "no open gauge " + gauge);
    }
    Json results = Json::array();
    for (const std::optional<double>& r : session.callback_results(gauge)) {
      results.push_back(r ? Json(*r) : Json(nullptr));
    }
    return Json{{"gauge", gauge}, {"results", results}};
  });
}

}  // namespace gaugehost::serve
