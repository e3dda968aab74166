// The host thread of gaugehost serve: the one thread that owns the Session and so makes every
// call into the modules, one at a time, as they require.
//
// It runs update cycles at the chosen pace (real time: 18 a second; or as fast as it can), plays
// a flight track row by row, and between updates runs the jobs that HTTP handler threads hand
// it, each job's caller waiting for it. After updates and jobs it publishes the state (tick,
// variables, what every open gauge shows) as one immutable snapshot, which any number of
// event streams read without ever holding the host thread up: a reader that is slow simply
// skips to the newest snapshot.

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "dev_watch.h"
#include "frame/host_variables.h"
#include "session.h"
#include "thread_fault.h"
#include "transport_requests.h"

namespace gaugehost::serve {

// One published state. `picture` counts what can change a picture: every update cycle and every
// change of the set of open gauges; `layout` counts only the latter. The state's JSON also says,
// per open gauge, the `picture` count at which what it shows last changed, so that a page asks
// for a gauge's frame only when it has a new picture.
struct Published {
  std::uint64_t sequence = 0;
  std::uint64_t picture = 0;
  std::uint64_t layout = 0;
  std::string json;  // the state as the page reads it
};

class HostThread {
 public:
  static constexpr double kUpdatesPerSecond = ::kUpdatesPerSecond;
  static constexpr std::size_t kMaxQueuedJobs = 512;

  // A new session as the one at start was made (its modules loaded): for a restart of the host
  // thread after a fault took it down.
  using SessionMaker = std::function<std::unique_ptr<Session>(std::vector<std::string>& problems)>;

  HostThread(std::unique_ptr<Session> session, bool running, SessionMaker remake = {});
  ~HostThread();
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;

  void start();
  void stop();

  // Work done on the host thread. A job may use the session and the controls below.
  using Job = std::function<void(Session&)>;
  // Hands job to the host thread and waits for it to have run. False if it was not run: the
  // queue is full, the host thread stopped, or it did not come round within timeout (it may still
  // run later; a job must own what it touches).
  bool call(Job job, std::chrono::milliseconds timeout);
  // As call, and the state the job left is published before the caller is told: what the caller
  // reads of the state (and any event stream sends) from then on is at least that.
  bool call_published(Job job, std::chrono::milliseconds timeout);

  // ---- Controls: only from within a job, on the host thread ----
  // The one transport of the host and of a replay: while running, every update applies the
  // replay's next row (or the live link's newest sample); paused, nothing moves but a step or a
  // scrub.
  void set_running(bool running);
  void set_speed(Speed speed);
  // Updates forward; or, within a replay, rows back (as scrub does). False at the replay's start,
  // or back without a replay, with the reason.
  bool step(int updates, std::string& error);
  void gauges_changed();  // a gauge was opened or closed
  // An update the session ran itself (a console's run): counted as one of the host's, so that
  // its pictures are drawn anew.
  void count_update();
  // The values watched and the breakpoints, seen after every update.
  DevWatch& dev_watch() { return dev_; }
  std::uint64_t updates() const { return updates_; }
  void clicked();  // a click reached a gauge: the recorder may have started anew
  std::uint64_t next_picture() const { return picture_ + 1; }
  std::uint64_t picture() const { return picture_; }
  // Flight track replay: the row applied before the next update. Choosing a track stops the live
  // link and pauses at the track's start, the modules loaded afresh and the tick at 0, as a
  // script's replay starts (see scrub); releasing it lets the host run on without it.
  bool select_track(int id);
  void release_track();
  ReplayPlace replay_place() const { return session_->transport().place(); }
  // Moves the replay to after rows [0, row), as a replay leaves the host there: the rows between
  // are applied with an update each, forward from where the replay is, or, to go back, from the
  // replay's start (the modules loaded afresh, which ends a recording; the track's columns as
  // they were when it was chosen, the tick 0). So the gauges show at once what the replay
  // showed at that row.
  bool scrub(std::size_t row);
  // To the last row at or before a time from the first row.
  bool scrub_to_seconds(double seconds);
  // The live link: applied before each update in place of a replay. Starting it stops a replay
  // and runs the updates in real time; playing a replay stops it.
  bool start_live(const std::string& endpoint, std::string& error);
  void stop_live();
  // After the session was reset: the replay stopped and forgotten, pictures and layouts anew.
  void host_reset();
  // After a module was loaded again (every module, if none is named): its gauges' pictures and
  // layouts anew.
  void module_reloaded(const std::string& module = {});

  // ---- A host thread taken down by a fault (see thread_fault.h): from any thread ----
  // Why the host thread stopped, once a fault took it down; nullopt while it runs. Every job is
  // refused from then on, and the state says so (its "host" field), until a restart.
  std::optional<std::string> fault() const;
  // Whether a fault ever stopped a host thread of this one, restarted since or not.
  bool ever_stopped() const { return ever_stopped_; }
  // A new host thread over a new session (the modules loaded afresh from their files, the
  // gauges that were open opened again, the tracks of the start offered; replay, live link and
  // uploads gone); the thread that faulted stays parked. False with why (it runs, or the new
  // session could not be made); `problems` tells what did not come back.
  bool restart(std::vector<std::string>& problems, std::string& error);
  // Why call() did not run a job, in words: the server stops, a fault stopped the host thread,
  // or the host is busy.
  std::string refusal() const;

  // ---- Snapshots: from any thread ----
  std::shared_ptr<const Published> latest() const;
  // The first snapshot newer than `after`, waiting up to timeout; the latest one otherwise.
  std::shared_ptr<const Published> wait_newer(std::uint64_t after,
                                              std::chrono::milliseconds timeout) const;
  bool stopped() const;

  // ---- Frames (Windows build): PNG of a gauge at a size, at least as new as min_picture ----
  // A frame is drawn and encoded only when the gauge's picture changed since the last one at that
  // size; otherwise the last is sent again, as new as the host's picture count now.
  enum class FrameResult { kDrawn, kBusy, kNotDrawn };
  FrameResult frame(const std::string& id, const DrawSize& size, std::uint64_t min_picture,
                    std::string& png, std::uint64_t& picture, std::string& error,
                    std::chrono::milliseconds timeout);
  // Gauges drawn for frames so far: once per picture and size, however many screens ask.
  std::uint64_t frames_drawn() const { return frames_drawn_; }

  // The log file's generation: it grows by one whenever the recorder may have begun anew.
  std::uint64_t log_generation() const;

 private:
  struct Queued {
    Job job;
    std::shared_ptr<struct JobDone> done;
    bool publish = false;  // the state it leaves is published before its caller is told
  };
  bool queue(Job job, bool publish, std::chrono::milliseconds timeout);
  struct Frame {
    std::uint64_t picture = 0;  // the newest picture count it is known to show
    std::uint64_t key = 0;      // Session::picture_key of what it shows
    std::shared_ptr<const std::string> png;
  };
  using FrameSlot = std::tuple<std::string, int, int, int>;  // gauge, scale, width, height
  // What an open gauge shows, and the picture count at which that last changed.
  struct GaugePicture {
    std::uint64_t key = 0;
    std::uint64_t changed_at = 0;
  };

  enum class Claim { kKept, kClaimed, kTimedOut };
  Claim kept_or_claimed(const FrameSlot& slot, std::uint64_t min_picture, std::string& png,
                        std::uint64_t& picture, std::chrono::milliseconds timeout);
  void release(const FrameSlot& slot);

  void loop();
  void watch();
  void taken_down();
  void update_once();
  void check_files(std::chrono::steady_clock::time_point now);
  bool look_at_log();
  void return_to_replay_start();
  void publish(std::chrono::steady_clock::time_point now);
  std::string state_json(std::chrono::steady_clock::time_point now);
  // The picture count at which what gauge id shows last changed, as of now; 0 if it is not open.
  std::uint64_t changed_at(const std::string& id);
  std::map<std::string, std::uint64_t> pictures_changed_at();
  // The open gauges of a module (of every module, for ""), opened anew: until an update runs
  // they show nothing of their own.
  void await_update(const std::string& module);
  std::vector<std::string> awaiting_update();

  std::unique_ptr<Session> session_;
  SessionMaker remake_;
  std::thread thread_;
  std::thread watcher_;  // notices a fault of the host thread
  ThreadFault fault_;
  std::mutex restart_mutex_;  // one restart at a time

  mutable std::mutex mutex_;                   // guards the queue, the snapshot and stop_
  mutable std::condition_variable wake_;       // the host thread: a job, or stop
  mutable std::condition_variable published_;  // readers: a new snapshot, or stop
  std::condition_variable watch_wake_;         // the watcher: stop
  std::deque<Queued> queue_;
  std::shared_ptr<JobDone> running_job_;  // the job the host thread runs now, if any
  std::shared_ptr<const Published> latest_;
  bool stop_ = false;
  std::optional<std::string> down_;  // why the host thread stopped, once the watcher saw it
  std::atomic<bool> ever_stopped_{false};

  std::mutex frames_mutex_;
  std::map<FrameSlot, Frame> frames_;
  std::set<FrameSlot> drawing_;           // slots a request draws now
  std::condition_variable drawing_done_;  // a slot's drawing ended
  std::atomic<std::uint64_t> frames_drawn_{0};

  // Host thread only.
  bool running_ = true;
  Speed speed_ = Speed::kRealTime;
  std::uint64_t picture_ = 1;
  std::map<std::string, GaugePicture> gauge_pictures_;
  std::vector<std::string> open_seen_;     // the open gauges, as gauges_changed last saw them
  std::set<std::string> awaiting_update_;  // opened since the last update
  std::uint64_t layout_ = 1;
  std::uint64_t sequence_ = 0;
  std::uint64_t updates_ = 0;
  bool changed_since_publish_ = true;
  std::uint64_t updates_since_publish_ = 0;
  std::chrono::steady_clock::time_point next_tick_;
  std::chrono::steady_clock::time_point last_publish_;
  // Updates per second, measured over the last second or so.
  std::chrono::steady_clock::time_point rate_since_;
  std::uint64_t rate_updates_ = 0;
  double rate_ = 0;
  DevWatch dev_;
  bool scrubbing_ = false;  // the updates run stand for rows passed over
  std::uintmax_t log_size_ = 0;
  bool log_exists_ = false;
  std::chrono::steady_clock::time_point next_file_check_;

  std::atomic<std::uint64_t> log_generation_{1};
};

// The name the server's code knows the host thread by.

}  // namespace gaugehost::serve
