// The workbench's session: its parts over one host driver, scripts, updates and notices.

#include "session.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "frame/host_variables.h"
#include "host/base/files.h"
#include "host/platform/platform.h"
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

RunOptions Session::script_options(std::function<void(const std::string&)> told) {
  RunOptions options;
  options.modules_folder = files_.folder();
  options.snapshot = snapshot_function();
  options.notice = [this, told = std::move(told)](const std::string& text) {
    tell(text);
    if (told) told(text);
  };
  // A module of the modules folder runs from a private copy, as every other load of it does.
  options.library_for = [this](const std::string& module, std::string& library, std::string& why) {
    return files_.library_for(module, library, why);
  };
  return options;
}

bool Session::run_script(const std::string& path, std::string& output, std::string& error,
                         const std::function<void(const std::string&)>& told) {
  Script script;
  if (!read_script(path, script, error)) return false;
  script.folder = utf8_of(std::filesystem::absolute(file_path(script.folder)));
  const RunOptions options = script_options(told);
  std::ostringstream out;
  const bool ok = gaugehost::run_script(script, *host_, options, out, error);
  output = out.str();
  error = as_user_sees(error);
  return ok;
}

double Session::tick() const { return host_->var(TICK18); }

void Session::set_var(std::uint32_t token, double value) {
  if (console_) console_->value_set({false, token});
  host_->set_var(token, value);
}

void Session::set_word(std::size_t index, std::int32_t value) {
  if (console_) console_->value_set({true, static_cast<std::uint32_t>(index)});
  host_->set_word(index, value);
}

void Session::update() {
  if (console_) console_->before_update();
  update_alone();
}

void Session::update_alone() {
  for (const SwitchWatch::Notice& notice : host_->update()) {
    tell(notice.about.empty() ? notice.text : notice.about + ": " + notice.text);
  }
}

void Session::tell(const std::string& text) {
  notices_.push_back({++notices_told_, as_user_sees(text)});
  if (notices_.size() > kMostNotices) notices_.pop_front();
}

Session::ConsoleRun Session::console(const std::string& path, const std::string& text,
                                     int first_line, const std::function<void()>& counted) {
  if (!console_) {
    console_drawn_ = std::make_shared<std::vector<std::string>>();
    console_counted_ = std::make_shared<std::function<void()>>();
    RunOptions options = script_options({});
    // The files its snapshots wrote, to show them.
    if (SnapshotFunction draw = options.snapshot) {
      options.snapshot = [draw, drawn = console_drawn_](const HostDriver& host, const Gauge& gauge,
                                                        const std::string& file,
                                                        const DrawSize& size, std::string& error) {
        const bool ok = draw(host, gauge, file, size, error);
        if (ok) drawn->push_back(file);
        return ok;
      };
    }
    console_ = std::make_unique<ScriptConsole>(*host_, std::move(options),
                                               utf8_of(std::filesystem::current_path()),
                                               [this, count = console_counted_] {
                                                 update_alone();
                                                 if (*count) (*count)();
                                               });
    console_knows_.clear();
  }
  for (const std::string& id : gauges_.open_gauges()) {
    if (std::find(console_knows_.begin(), console_knows_.end(), id) != console_knows_.end())
      continue;
    if (const auto gauge = parse_gauge_id(id)) console_->gauge_opened(*gauge);
  }
  *console_counted_ = counted;
  console_drawn_->clear();
  ScriptConsole::Ran ran = console_->run(path, text, first_line);
  *console_counted_ = nullptr;
  console_knows_ = gauges_.open_gauges();
  ConsoleRun out{ran.ok, std::move(ran.output), as_user_sees(ran.error), std::move(ran.lines), {},
                 ""};
  for (const std::string& file : *console_drawn_) {
    ConsolePicture picture{file, {}};
    std::string why;
    if (read_file(file, picture.png, why)) out.pictures.push_back(std::move(picture));
  }
  if (const auto gauge = console_->current()) out.current = gauge->text();
  return out;
}

std::vector<std::string> Session::reset() {
  console_.reset();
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
