// The workbench's session: its parts over one host driver, scripts, updates and notices.

#include "session.h"

#include <filesystem>
#include <sstream>

#include "frame/host_variables.h"
#include "host/base/files.h"
#include "host/render/render.h"
#include "host/runner/script_runner.h"
#include "host/scripts/script.h"

namespace gaugehost::serve {

Session::Session(std::string modules_folder)
    : host_(std::make_unique<HostDriver>()),
      files_(std::move(modules_folder), *host_),
      gauges_(*host_, files_),
      transport_(*host_, files_, tracks_, [this](const std::string& text) { tell(text); }) {}

Session::~Session() {
  transport_.stop_live();
  host_.reset();  // every library closed before the copies go
}

bool Session::run_script(const std::string& path, std::string& output, std::string& error,
                         const std::function<void(const std::string&)>& told) {
  Script script;
  if (!read_script(path, script, error)) return false;
  script.folder = utf8_of(std::filesystem::absolute(file_path(script.folder)));
  RunOptions options;
  options.modules_folder = files_.folder();
  options.snapshot = snapshot_function();
  options.notice = [this, &told](const std::string& text) {
    tell(text);
    if (told) told(text);
  };
  // A module of the modules folder runs from a private copy, as every other load of it does.
  options.library_for = [this](const std::string& module, std::string& library, std::string& why) {
    return files_.library_for(module, library, why);
  };
  std::ostringstream out;
  const bool ok = gaugehost::run_script(script, *host_, options, out, error);
  output = out.str();
  error = as_user_sees(error);
  return ok;
}

double Session::tick() const { return host_->var(TICK18); }

void Session::update() {
  for (const SwitchWatch::Notice& notice : host_->update()) {
    tell(notice.about.empty() ? notice.text : notice.about + ": " + notice.text);
  }
}

void Session::tell(const std::string& text) {
  notices_.push_back({++notices_told_, as_user_sees(text)});
  if (notices_.size() > kMostNotices) notices_.pop_front();
}

std::vector<std::string> Session::reset() {
  transport_.stop_live();
  transport_.release();
  return files_.start_afresh();
}

void Session::abandon(std::unique_ptr<Session> session) {
  if (session == nullptr) return;
  session->transport_.stop_live();
  session->files_.abandon();
  session->host_->abandon();
  // Kept where a leak check sees it is still reachable; never destroyed.
  static auto* const given_up = new std::vector<Session*>();
  given_up->push_back(session.release());
}

}  // namespace gaugehost::serve
