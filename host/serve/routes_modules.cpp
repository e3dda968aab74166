// The developer's loop: a rebuilt module loaded again, the whole host reset, and a host thread
// that a fault stopped started again.

#include <algorithm>

#include "host_thread.h"
#include "routes.h"

namespace gaugehost::serve {
namespace {

// The module's bitmaps as cached before it was loaded again may differ from its new ones.
void forget_bitmaps(ServeContext& context, const std::string& module) {
  std::lock_guard<std::mutex> lock(context.bitmaps_mutex);
  const std::string prefix = module + "/";
  std::erase_if(context.bitmaps,
                [&](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; });
}

}  // namespace

void module_reload(Call& call) {
  const std::string name = text_field(command_object(call), "module");
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, name](Session& session) {
    const auto files = session.files().states();
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const ModuleFileState& f) { return f.name == name; });
    if (file == files.end()) {
      throw Refusal(Status::kNotFound, "no module " + name + " in the modules folder");
    }
    // Asked twice (two pages reloading on their own, a click as the first reload ends): the
    // module loaded is already the file's. The file is looked at now: one just moved into place
    // is not yet offered as rebuilt, and is what the developer asks for.
    const auto modules = session.files().entries();
    const bool loaded = std::any_of(modules.begin(), modules.end(), [&](const ModuleEntry& m) {
      return m.name == name && m.loaded;
    });
    if (loaded && file->refused.empty() && !session.files().file_changed(name)) {
      return Json{{"reloaded", false}, {"open", session.gauges().open_gauges()}};
    }
    std::string error;
    if (!session.files().reload(name, error)) {
      throw Refusal(Status::kUnprocessable,
                    name + ".gau was not reloaded: " + error + "; the module loaded before stays");
    }
    engine.module_reloaded(name);
    return Json{{"reloaded", true}, {"open", session.gauges().open_gauges()}};
  });
  forget_bitmaps(call.context, name);
}

void host_reset(Call& call) {
  command_object(call);
  HostThread& engine = call.context.engine;
  ServeContext& context = call.context;
  // Answered once the state after the reset is served: a page that reads it then sees the tick
  // and the values at 0.
  answer_from_host(
      call,
      [&engine](Session& session) {
        const std::vector<std::string> problems = session.reset();
        engine.host_reset();
        return Json{{"open", session.gauges().open_gauges()}, {"problems", problems}};
      },
      AnswerWhen::kPublished);
  std::lock_guard<std::mutex> lock(context.bitmaps_mutex);
  context.bitmaps.clear();
}

void host_restart(Call& call) {
  command_object(call);
  ServeContext& context = call.context;
  std::vector<std::string> problems;
  std::string error;
  if (!context.engine.restart(problems, error)) throw Refusal(Status::kUnprocessable, error);
  // The tracks uploaded went with the session before; the new one's bitmaps are its own.
  answer_from_host(call, [problems](Session& session) {
    return Json{{"open", session.gauges().open_gauges()}, {"problems", problems}};
  });
  std::lock_guard<std::mutex> lock(context.bitmaps_mutex);
  context.bitmaps.clear();
}

}  // namespace gaugehost::serve
