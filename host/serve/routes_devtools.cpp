// The developer's tools of the workbench: the console, which runs the scenario language on the
// workbench's host, the command table it completes from, and what the element tree asks of an
// open gauge beyond its layout (what each callback returned).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <limits>

#include "field_rules.h"
#include "host/scripts/script.h"
#include "host_thread.h"
#include "routes.h"

namespace gaugehost::serve {
namespace {

// The switch has no default, so a compiler that checks enumerations can point out a kind added
// without a word here; at run time such a kind gives the empty string.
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
  // Each started group of three bytes becomes four characters, padding included: 4 bytes give (4 +
  // 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Bytes past the end count as zero, so a short last group still fills 24 bits. The cast
      // matters: a plain char above 0x7F may be negative, and its sign bits would overwrite the
      // bytes already shifted up.
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // n bytes give n + 1 digits and the rest is padding. The single byte 0x41 makes v 0x410000,
      // whose first two groups of six bits are both 16, hence "QQ==".
      out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

// The console's lines are counted from 1 for as long as the server runs, so that a message names
// the line as the console's log numbers it.
int next_console_line() {
  // Atomic, so that two requests handled at the same time get different numbers.
  static std::atomic<int> lines{0};
  return ++lines;
}

}  // namespace

// Reads the command table and no session, so unlike the handlers below it does not go through
// answer_from_host.
Json commands_json() {
  Json commands = Json::array();
  for (const CommandRow& row : command_table()) {
    Json args = Json::array();
    for (const ArgRule& rule : row.args) {
      Json a = {{"kind", kind_name(rule.kind)}, {"name", rule.name}, {"optional", rule.optional}};
      // Either pointer may be null, and no JSON string can be made from a null one; the key is
      // left out instead, so its absence means the rule has none.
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
    // Both kinds of slash are refused whatever the platform. A request with a name, refused or
    // not, takes no console number.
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
        // The list from before the run, kept because a script may open or close gauges: the engine
        // is told only if the list differs afterwards, whether or not the run ended well.
        const std::vector<std::string> open = session.gauges().open_gauges();
        // The session is handed count_update as a callback, so that updates run from the console
        // can reach the engine's count.
        Session::ConsoleRun ran =
            session.console(path, text, line, [&engine] { engine.count_update(); });
        if (session.gauges().open_gauges() != open) engine.gauges_changed();
        Json pictures = Json::array();
        for (const Session::ConsolePicture& p : ran.pictures) {
          // PNG bytes are not valid text for a JSON string, so they travel as base64.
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
    const std::vector<std::string> open = session.gauges().open_gauges();
    // Looked up first, so that a gauge that is not open is answered with 404 and not with an empty
    // list.
    if (std::find(open.begin(), open.end(), gauge) == open.end()) {
      throw Refusal(Status::kNotFound, "no open gauge " + gauge);
    }
    Json results = Json::array();
    for (const std::optional<double>& r : session.gauges().callback_results(gauge)) {
      // An empty result stays in the list as null, so positions keep matching callback_results and
      // a missing value can be told from 0.
      results.push_back(r ? Json(*r) : Json(nullptr));
    }
    return Json{{"gauge", gauge}, {"results", results}};
  });
}

// ---- Values over time ----

void watch_list(Call& call) {
  const auto after = static_cast<std::uint64_t>(integer_param(call, fields::kWatchAfter));
  HostThread& engine = call.context.engine;
  // The session is not needed, but series and update count are read in one call on the host, so
  // that they belong together.
  answer_from_host(call, [&engine, after](Session&) {
    return Json{{"series", engine.dev_watch().series_json(after)}, {"update", engine.updates()}};
  });
}

void watch_add(Call& call) {
  const std::string key = text_field(command_object(call), "key");
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, key](Session&) {
    std::string error;
    // The key is judged by add alone: when it gives no id, its error text becomes the 422 answer.
    const std::optional<int> id = engine.dev_watch().values.add(key, error);
    if (!id) throw Refusal(Status::kUnprocessable, error);
    return Json{{"id", *id}, {"key", key}};
  });
}

void watch_remove(Call& call) {
  // The upper bound, 1073741824, fits an int, so the cast loses nothing.
  const int id = static_cast<int>(integer_field(command_object(call), "id", 1, 1 << 30));
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, id](Session&) {
    if (!engine.dev_watch().values.remove(id)) {
      throw Refusal(Status::kNotFound, "no series " + std::to_string(id) + " is watched");
    }
    return Json{{"removed", id}};
  });
}

// ---- Breakpoints ----

namespace {

struct BreakKind {
  const char* name;
  BreakOn on;
};
// The words a request may use in `on`. A kind added here also needs its branch in breakpoint_of,
// where one not named falls into the last branch and is read as a plain value of 0 or more.
constexpr BreakKind kBreakKinds[] = {
    {"text", BreakOn::kText},       {"colour", BreakOn::kColour}, {"image", BreakOn::kImage},
    {"crosses", BreakOn::kCrosses}, {"row", BreakOn::kRow},       {"seconds", BreakOn::kSeconds},
};

// Takes whole numbers and fractions alike; a missing field and a number in quotes are refused with
// the same message.
double number_field(const Json& body, const char* name) {
  const auto found = body.find(name);
  if (found == body.end() || !found->is_number()) {
    throw Refusal(Status::kBadRequest, std::string("expected `") + name + "`: a number");
  }
  return found->get<double>();
}

// A variable by name or token, or wN for a word of the data block.
Target target_field(const Json& body, const char* name) {
  const std::string word = text_field(body, name);
  Target t;
  // "w12" gives word 12, while "w256" is past the last word and is refused without being tried as
  // a variable. A bare "w" is too short for a word and goes to parse_variable.
  if (word.size() > 1 && word[0] == 'w') {
    if (const auto index = whole_number(word.substr(1), 0, 255)) {
      return {true, static_cast<std::uint32_t>(*index)};
    }
  } else if (parse_variable(word, t.index)) {
    return t;
  }
  throw Refusal(Status::kBadRequest,
                std::string("expected `") + name + "`: a host variable, or wN for a word");
}

// Reads only the fields its kind needs and leaves the others at their defaults. It runs before the
// host is asked, so a malformed request is refused without touching the breakpoints.
Breakpoint breakpoint_of(const Json& body) {
  const std::string on = text_field(body, "on");
  Breakpoint b;
  const auto kind = std::find_if(std::begin(kBreakKinds), std::end(kBreakKinds),
                                 [&](const BreakKind& k) { return on == k.name; });
  if (kind == std::end(kBreakKinds)) {
    throw Refusal(Status::kBadRequest,
                  "expected `on`: text, colour, image, crosses, row or seconds");
  }
  b.on = kind->on;
  if (b.on == BreakOn::kText || b.on == BreakOn::kColour || b.on == BreakOn::kImage) {
    b.gauge = text_field(body, "gauge");
    b.element = static_cast<int>(integer_field(body, "element", 0, 1 << 20));
  } else if (b.on == BreakOn::kCrosses) {
    b.target = target_field(body, "variable");
    // Kept as the request wrote it, since the parsed target holds only an index and whether it is
    // a word.
    b.target_name = text_field(body, "variable");
    b.value = number_field(body, "value");
  } else {
    b.value = number_field(body, "value");
    // Written as a negated comparison so that a NaN would be refused too, which `value < 0` would
    // let through. 0 itself is accepted.
    if (!(b.value >= 0)) {
      throw Refusal(Status::kBadRequest, "expected `value`: a row or a time, 0 or more");
    }
  }
  return b;
}

}  // namespace

void breakpoints_list(Call& call) {
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine](Session&) {
    return Json{{"breakpoints", engine.dev_watch().breakpoints_json()}};
  });
}

void breakpoint_add(Call& call) {
  const Breakpoint b = breakpoint_of(command_object(call));
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, b](Session& session) {
    DevWatch& dev = engine.dev_watch();
    std::string error;
    // What looks() makes of the session and the replay's place is taken in the same call that adds
    // the breakpoint, so no other work on the host comes between the two.
    const std::optional<int> id =
        dev.breakpoints.add(b, dev.looks(session, engine.replay_place()), error);
    if (!id) throw Refusal(Status::kUnprocessable, error);
    return Json{{"id", *id}, {"breakpoints", dev.breakpoints_json()}};
  });
}

void breakpoint_remove(Call& call) {
  const int id = static_cast<int>(integer_field(command_object(call), "id", 1, 1 << 30));
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, id](Session&) {
    DevWatch& dev = engine.dev_watch();
    // An id that is not there changes nothing and is a 404; otherwise the answer carries the list
    // as it stands after the removal.
    if (!dev.breakpoints.remove(id)) {
      throw Refusal(Status::kNotFound, "no breakpoint " + std::to_string(id));
    }
    return Json{{"breakpoints", dev.breakpoints_json()}};
  });
}

}  // namespace gaugehost::serve
