// The workbench's side of the preview host, in parts: the module files of its folder, the open
// gauges, the flights kept, and the transport that feeds the updates. Each part calls the host
// through the one HostDriver the session owns; what the parts give out are plain values: gauges
// by their panel-configuration names ("corvane!us"), elements and mouse areas as rows,
// pictures as pixels or PNG bytes. The session itself runs scripts and updates, keeps the
// notices, and starts the host afresh.
//
// A Session is not thread-safe, and the modules require that: one thread (the HostThread of
// host_thread.h) owns it and makes every call.

#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gauge_views.h"
#include "host/core/host_driver.h"
#include "module_files.h"
#include "tracks.h"
#include "transport.h"

namespace gaugehost::serve {

// What the host told along the way without failing, such as a click on corvane's play icon that
// did not start a recording; numbered from 1 in the order told.
struct Notice {
  std::uint64_t number = 0;
  std::string text;
};

class Session {
 public:
  // modules_folder: where modules may be loaded from, and where the offered ones are found.
  explicit Session(std::string modules_folder);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ModuleFiles& files() { return files_; }
  const ModuleFiles& files() const { return files_; }
  GaugeViews& gauges() { return gauges_; }
  const GaugeViews& gauges() const { return gauges_; }
  Tracks& tracks() { return tracks_; }
  const Tracks& tracks() const { return tracks_; }
  Transport& transport() { return transport_; }
  const Transport& transport() const { return transport_; }

  // Runs a scenario script, relative load paths starting at the modules folder. Its dumps and
  // echoes go to output; each notice is kept, and told to `told` too as it comes (such as the
  // address a live link listens on while the script waits for its sender).
  bool run_script(const std::string& path, std::string& output, std::string& error,
                  const std::function<void(const std::string&)>& told = {});

  // ---- The simulator's side ----
  void set_var(std::uint32_t token, double value) { host_->set_var(token, value); }
  double var(std::uint32_t token) const { return host_->var(token); }
  void set_word(std::size_t index, std::int32_t value) { host_->set_word(index, value); }
  std::int32_t word(std::size_t index) const { return host_->word(index); }
  double tick() const;
  void update();  // one update cycle; what the watched switches did in it becomes notices

  // The latest notices (of clicks, updates and scripts), oldest first; kMostNotices are kept.
  static constexpr std::size_t kMostNotices = 16;
  std::vector<Notice> notices() const { return {notices_.begin(), notices_.end()}; }
  void tell(const std::string& text);  // a notice of the workbench's own

  // The host as at start (see ModuleFiles::start_afresh), the replay released and the live link
  // stopped. Returns why any module did not load again.
  std::vector<std::string> reset();
  // A message as the user knows the files (see ModuleFiles::as_user_sees).
  std::string as_user_sees(const std::string& text) const { return files_.as_user_sees(text); }
  // Gives up a session whose host thread a fault stopped: its live link is closed and its
  // private copies let go of; the rest (the modules, in whatever state the fault left them) is
  // never touched or freed again.
  static void abandon(std::unique_ptr<Session> session);

 private:
  // The driver is made first and goes first: every library is closed before the module files'
  // private copies are removed.
  std::unique_ptr<HostDriver> host_;
  ModuleFiles files_;
  GaugeViews gauges_;
  Tracks tracks_;
  Transport transport_;
  std::deque<Notice> notices_;
  std::uint64_t notices_told_ = 0;
};

}  // namespace gaugehost::serve
