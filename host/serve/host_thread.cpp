#include "host_thread.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

#include "host_values.h"
#include "json.h"
#include "log_data.h"
#include "png.h"
#include "views.h"

namespace gaugehost::serve {

using Clock = std::chrono::steady_clock;

struct JobDone {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool ran = false;  // false when the host thread stopped before the job's turn came
};

namespace {

// The time between two updates at a pace; as fast as possible has none.
Clock::duration tick_period(Speed speed) {
  const double times_real = speed_row(speed).times_real;
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / (HostThread::kUpdatesPerSecond * times_real)));
}
// Snapshots come at most this often while nothing but updates changes (as fast as possible);
// after a job they come with the first update that follows it.
constexpr auto kPublishInterval = std::chrono::milliseconds(16);
// In the fast mode, how long a run of updates goes on before the queue is looked at again.
constexpr auto kFastBatch = std::chrono::milliseconds(2);
constexpr std::size_t kMaxFrames = 64;
// How often the module files are looked at for a rebuild.
constexpr auto kFileCheckInterval = std::chrono::seconds(1);
// How often the watcher looks for a fault of the host thread.
constexpr auto kWatchInterval = std::chrono::milliseconds(50);

void finish(JobDone& done, bool ran) {
  {
    std::lock_guard<std::mutex> lock(done.mutex);
    done.done = true;
    done.ran = ran;
  }
  done.cv.notify_all();
}

// The live link's state, null while it is off.
Json live_json(const std::optional<LiveStatus>& live) {
  if (!live) return nullptr;
  Json refused = Json::object();
  long long total = 0;
  for (const auto& [reason, count] : live->refused) {
    refused[reason] = count;
    total += count;
  }
  refused["total"] = total;
  return {{"state", live->state},
          {"address", live->address},
          {"port", live->port},
          {"age", json_number(live->age)},
          {"samples_per_second", live->samples_per_second},
          {"received", live->received},
          {"shown", live->shown},
          {"replaced", live->replaced},
          {"new_flights", live->new_flights},
          {"new_senders", live->new_senders},
          {"refused", std::move(refused)}};
}

// The replay as the transport shows it: the play head in rows and in seconds from the first row
// (the time of the last row applied), and whether it moves, which it does while the host runs.
Json replay_json(const ReplayPlace& at, bool running) {
  const auto [track, row, rows] = at;
  const auto time_of = [](std::size_t applied) {
    return applied == 0 ? 0.0 : static_cast<double>(applied - 1) / HostThread::kUpdatesPerSecond;
  };
  const bool chosen = track != 0;
  return {{"track", track},
          {"row", row},
          {"rows", rows},
          {"playing", chosen && running && row < rows},
          {"ended", chosen && row >= rows},
          {"seconds", time_of(row)},
          {"length", time_of(rows)}};
}

}  // namespace

HostThread::HostThread(std::unique_ptr<Session> session, bool running, SessionMaker remake)
    : session_(std::move(session)), remake_(std::move(remake)), running_(running) {
  const auto now = Clock::now();
  next_tick_ = now;
  last_publish_ = now;
  rate_since_ = now;
}

HostThread::~HostThread() {
  stop();
  // A session whose thread faulted is left as the fault left it.
  if (fault_.happened) Session::abandon(std::move(session_));
}

void HostThread::start() {
  publish(Clock::now());
  thread_ = std::thread([this] { loop(); });
  watcher_ = std::thread([this] { watch(); });
}

void HostThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  watch_wake_.notify_all();
  published_.notify_all();
  // A thread parked by a fault never ends: it goes with the process.
  if (thread_.joinable()) {
    if (fault_.happened) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  if (watcher_.joinable()) watcher_.join();
  // Callers of jobs that will never run stop waiting now.
  std::deque<Queued> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(queue_);
  }
  for (Queued& q : left) finish(*q.done, false);
}

// ---- A fault of the host thread ----

void HostThread::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    watch_wake_.wait_for(lock, kWatchInterval);
    if (stop_ || down_ || !fault_.happened) continue;
    lock.unlock();
    taken_down();
    lock.lock();
  }
}

// The host thread is parked where the fault stopped it: the job it ran, and every job waiting,
// will never run. The last state is published again with why.
void HostThread::taken_down() {
  const std::string why = "the host thread stopped: " + session_->as_user_sees(fault_text(fault_));
  std::deque<Queued> left;
  std::shared_ptr<JobDone> running;
  std::shared_ptr<const Published> last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    down_ = why;
    ever_stopped_ = true;
    left.swap(queue_);
    running = std::move(running_job_);
    last = latest_;
  }
  if (running) finish(*running, false);
  for (Queued& q : left) finish(*q.done, false);
  auto p = std::make_shared<Published>();
  Json state = last ? Json::parse(last->json, nullptr, false) : Json::object();
  if (!state.is_object()) state = Json::object();
  state["host"] = {{"state", "stopped"}, {"reason", why}};
  state["running"] = false;
  state["updates_per_second"] = 0;
  p->sequence = (last ? last->sequence : 0) + 1;
  state["sequence"] = p->sequence;
  p->picture = last ? last->picture : 0;
  p->layout = last ? last->layout : 0;
  p->json = json_text(state);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    latest_ = std::move(p);
  }
  published_.notify_all();
}

std::optional<std::string> HostThread::fault() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return down_;
}

std::string HostThread::refusal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_) return "the server is stopping";
  if (down_) return *down_ + "; POST /api/host/restart starts a new one";
  return "the host is busy";
}

namespace {

// The gauges open in a published state.
std::vector<std::string> open_in(const std::shared_ptr<const Published>& published) {
  std::vector<std::string> open;
  const Json state = published ? Json::parse(published->json, nullptr, false) : Json();
  if (!state.is_object() || !state.contains("open") || !state["open"].is_array()) return open;
  for (const Json& id : state["open"]) {
    if (id.is_string()) open.push_back(id.get<std::string>());
  }
  return open;
}

}  // namespace

// No host thread runs while this does: the one before is parked for good, the next not started.
bool HostThread::restart(std::vector<std::string>& problems, std::string& error) {
  std::lock_guard<std::mutex> one_at_a_time(restart_mutex_);
  std::shared_ptr<const Published> last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const char* why = stop_      ? "the server is stopping"
                      : !down_   ? "the host thread runs: only one a fault stopped is started again"
                      : !remake_ ? "this host thread cannot be started again"
                                 : nullptr;
    if (why != nullptr) {
      error = why;
      return false;
    }
    last = latest_;
  }
  // The session before goes first: one host may drive modules at a time.
  if (thread_.joinable()) thread_.detach();
  Session::abandon(std::move(session_));
  session_ = remake_(problems);
  if (!session_) {
    error = "no new session: " + (problems.empty() ? std::string("unknown") : problems.back());
    return false;
  }
  for (const std::string& id : open_in(last)) {
    std::string why;
    if (!session_->gauges().open(id, why)) problems.push_back(why);
  }
  fault_.clear();
  release_track();
  module_reloaded();
  ++log_generation_;
  sequence_ = std::max(sequence_, last ? last->sequence : 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    down_.reset();
  }
  publish(Clock::now());
  thread_ = std::thread([this] { loop(); });
  return true;
}

bool HostThread::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

bool HostThread::call(Job job, std::chrono::milliseconds timeout) {
  return queue(std::move(job), false, timeout);
}

bool HostThread::call_published(Job job, std::chrono::milliseconds timeout) {
  return queue(std::move(job), true, timeout);
}

bool HostThread::queue(Job job, bool publish, std::chrono::milliseconds timeout) {
  auto done = std::make_shared<JobDone>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || down_ || queue_.size() >= kMaxQueuedJobs) return false;
    queue_.push_back({std::move(job), done, publish});
  }
  wake_.notify_one();
  std::unique_lock<std::mutex> lock(done->mutex);
  return done->cv.wait_for(lock, timeout, [&] { return done->done; }) && done->ran;
}

std::shared_ptr<const Published> HostThread::latest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return latest_;
}

std::shared_ptr<const Published> HostThread::wait_newer(std::uint64_t after,
                                                        std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  published_.wait_for(lock, timeout,
                      [&] { return stop_ || (latest_ && latest_->sequence > after); });
  return latest_;
}

std::uint64_t HostThread::log_generation() const { return log_generation_.load(); }

// ---- Controls (host thread) ----

void HostThread::set_running(bool running) {
  if (running && !running_) next_tick_ = Clock::now();
  running_ = running;
}

void HostThread::set_speed(Speed speed) {
  if (speed != speed_) next_tick_ = Clock::now();
  speed_ = speed;
}

bool HostThread::step(int updates, std::string& error) {
  if (updates >= 0) {
    for (int i = 0; i < updates; ++i) update_once();
    return true;
  }
  const ReplayPlace at = session_->transport().place();
  if (at.track == 0 || at.row == 0) {
    error = at.track == 0 ? kNoStepBackWithoutReplay : kStepBackAtStart;
    return false;
  }
  const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(updates));
  return scrub(at.row > back ? at.row - back : 0);
}

// Only the layouts: a picture count comes from an update (or from what stands for one, as a
// reload does), since a control's change is told to show from the next picture, which must
// then be drawn by an update after it. A gauge just opened has no picture yet, and is drawn.
void HostThread::gauges_changed() {
  ++layout_;
  std::vector<std::string> open = session_->gauges().open_gauges();
  for (const std::string& id : open) {
    if (std::find(open_seen_.begin(), open_seen_.end(), id) == open_seen_.end()) {
      awaiting_update_.insert(id);
    }
  }
  open_seen_ = std::move(open);
}

void HostThread::await_update(const std::string& module) {
  for (const std::string& id : session_->gauges().open_gauges()) {
    if (module.empty() || id.rfind(module + "!", 0) == 0) awaiting_update_.insert(id);
  }
}

void HostThread::clicked() { ++log_generation_; }

bool HostThread::select_track(int id) {
  if (!session_->transport().choose(id)) return false;
  set_running(false);
  ++picture_;
  await_update("");
  return true;
}

void HostThread::return_to_replay_start() {
  session_->transport().back_to_start();
  ++picture_;
  await_update("");
  dev_.rebase(*session_, replay_place());
}

void HostThread::release_track() { session_->transport().release(); }

bool HostThread::start_live(const std::string& endpoint, std::string& error) {
  if (!session_->transport().start_live(endpoint, error)) return false;
  set_running(true);
  set_speed(Speed::kRealTime);
  return true;
}

void HostThread::stop_live() { session_->transport().stop_live(); }

void HostThread::host_reset() {
  release_track();
  module_reloaded();
}

// A reloaded module may draw other bitmaps from the same elements, which the picture key does
// not see: no kept frame or picture count of before may stand for the gauges after.
void HostThread::module_reloaded(const std::string& module) {
  {
    std::lock_guard<std::mutex> lock(frames_mutex_);
    frames_.clear();
  }
  gauge_pictures_.clear();
  gauges_changed();
  await_update(module);
  ++picture_;
}

// The module files, and the data log, which another program may begin anew while the host is
// paused: the page is told at once, not at the next update.
void HostThread::check_files(Clock::time_point now) {
  if (now < next_file_check_) return;
  next_file_check_ = now + kFileCheckInterval;
  if (session_->files().check()) changed_since_publish_ = true;
  if (look_at_log()) changed_since_publish_ = true;
}

// The data log: whether it is there and how long; whether that changed. A file that shrank, or
// that is there again, was begun anew.
bool HostThread::look_at_log() {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(log_file_name(), ec);
  const bool exists = !ec;
  if (exists == log_exists_ && (!exists || size == log_size_)) return false;
  if (exists && (!log_exists_ || size < log_size_)) ++log_generation_;
  log_exists_ = exists;
  log_size_ = exists ? size : 0;
  return true;
}

bool HostThread::scrub(std::size_t row) {
  const Transport& transport = session_->transport();
  if (transport.chosen() == 0 || row > transport.place().rows) return false;
  // Going back runs the replay again from its start rather than setting the values of the row:
  // the gauges show what the updates before showed them.
  if (row < transport.place().row) return_to_replay_start();
  const std::uint64_t before = updates_;
  scrubbing_ = true;
  while (transport.place().row < row) update_once();
  scrubbing_ = false;
  dev_.rebase(*session_, replay_place());
  // These updates stand for the rows passed over, not for the pace: the rate leaves them out.
  rate_updates_ += updates_ - before;
  ++picture_;
  return true;
}

bool HostThread::scrub_to_seconds(double seconds) {
  const ReplayPlace at = session_->transport().place();
  if (at.track == 0 || !(seconds >= 0)) return false;
  return scrub(row_at_seconds(seconds, at.rows));
}

// ---- Frames ----

// The frame kept at a slot if it is as new as asked for; or else the slot claimed for drawing.
// A request that finds another drawing the slot waits for that one's frame, so that screens
// showing a gauge at one size share one drawing of each picture.
HostThread::Claim HostThread::kept_or_claimed(const FrameSlot& slot, std::uint64_t min_picture,
                                              std::string& png, std::uint64_t& picture,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(frames_mutex_);
  for (;;) {
    const auto found = frames_.find(slot);
    if (found != frames_.end() && found->second.picture >= min_picture) {
      png = *found->second.png;
      picture = found->second.picture;
      return Claim::kKept;
    }
    if (drawing_.insert(slot).second) return Claim::kClaimed;
    if (drawing_done_.wait_until(lock, deadline) == std::cv_status::timeout) {
      return Claim::kTimedOut;
    }
  }
}

void HostThread::release(const FrameSlot& slot) {
  std::lock_guard<std::mutex> lock(frames_mutex_);
  drawing_.erase(slot);
  drawing_done_.notify_all();
}

HostThread::FrameResult HostThread::frame(const std::string& id, const DrawSize& size,
                                          std::uint64_t min_picture, std::string& png,
                                          std::uint64_t& picture, std::string& error,
                                          std::chrono::milliseconds timeout) {
  const FrameSlot slot{id, size.scale, size.width, size.height};
  switch (kept_or_claimed(slot, min_picture, png, picture, timeout)) {
    case Claim::kKept:
      return FrameResult::kDrawn;
    case Claim::kTimedOut:
      error = "the frame is being drawn for another screen and took too long";
      return FrameResult::kBusy;
    case Claim::kClaimed:
      break;
  }
  // The slot is released once its frame is kept (or not drawn), after every lock here.
  struct Release {
    HostThread* thread;
    const FrameSlot& slot;
    ~Release() { thread->release(slot); }
  } const release{this, slot};
  // Looked at on the host thread, at the picture it has now (never older than what was asked
  // for, since the caller learnt of that picture from a snapshot): the frame kept at this size
  // if the gauge shows the same as it, or else the gauge drawn anew, encoded here, off it.
  struct Drawn {
    bool kept = false;
    bool ok = false;
    std::shared_ptr<const std::string> png;
    std::string reason;
    std::uint64_t at = 0;
    std::uint64_t key = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
  };
  auto drawn = std::make_shared<Drawn>();
  const bool ran = call(
      [this, drawn, slot, size](Session& session) {
        const std::string& gauge = std::get<0>(slot);
        const std::optional<std::uint64_t> key = session.gauges().picture_key(gauge);
        if (!key) {
          drawn->reason = "no open gauge " + gauge;
          return;
        }
        changed_at(gauge);
        drawn->at = picture_;
        drawn->key = *key;
        {
          std::lock_guard<std::mutex> lock(frames_mutex_);
          const auto found = frames_.find(slot);
          if (found != frames_.end() && found->second.key == *key) {
            found->second.picture = std::max(found->second.picture, picture_);
            drawn->kept = drawn->ok = true;
            drawn->png = found->second.png;
            return;
          }
        }
        drawn->ok = session.gauges().render(gauge, size, drawn->width, drawn->height, drawn->pixels,
                                            drawn->reason);
        if (drawn->ok) ++frames_drawn_;
      },
      timeout);
  if (!ran) {
    error = refusal();
    return FrameResult::kBusy;
  }
  if (!drawn->ok) {
    error = drawn->reason;
    return FrameResult::kNotDrawn;
  }
  picture = drawn->at;
  if (drawn->kept) {
    png = *drawn->png;
    return FrameResult::kDrawn;
  }
  png = encode_png(drawn->width, drawn->height, drawn->pixels);
  if (png.empty()) {
    error = "cannot encode the picture";
    return FrameResult::kNotDrawn;
  }
  std::lock_guard<std::mutex> lock(frames_mutex_);
  if (frames_.size() >= kMaxFrames && frames_.count(slot) == 0) frames_.clear();
  Frame& kept = frames_[slot];
  if (kept.picture < picture)
    kept = {picture, drawn->key, std::make_shared<const std::string>(png)};
  return FrameResult::kDrawn;
}

std::uint64_t HostThread::changed_at(const std::string& id) {
  const std::optional<std::uint64_t> key = session_->gauges().picture_key(id);
  if (!key) {
    gauge_pictures_.erase(id);
    return 0;
  }
  const auto [found, added] = gauge_pictures_.try_emplace(id);
  if (added || found->second.key != *key) found->second = {*key, picture_};
  return found->second.changed_at;
}

// The open gauges that no update has drawn since they were opened.
std::vector<std::string> HostThread::awaiting_update() {
  std::vector<std::string> ids = session_->gauges().open_gauges();
  std::erase_if(ids, [this](const std::string& id) { return awaiting_update_.count(id) == 0; });
  awaiting_update_ = std::set<std::string>(ids.begin(), ids.end());
  return ids;
}

std::map<std::string, std::uint64_t> HostThread::pictures_changed_at() {
  std::map<std::string, std::uint64_t> out;
  for (const std::string& id : session_->gauges().open_gauges()) out[id] = changed_at(id);
  std::erase_if(gauge_pictures_, [&out](const auto& entry) { return out.count(entry.first) == 0; });
  return out;
}

// ---- The host thread ----

void HostThread::update_once() {
  // The replay's last row: the host pauses with it rather than run on, a core at full load as
  // fast as possible, with the flight's last values. The state says so at once.
  if (session_->transport().feed() == Transport::Fed::kLastRow && running_) {
    running_ = false;
    changed_since_publish_ = true;
  }
  session_->update();
  count_update();
  // A breakpoint stops the updates at the one that hit it.
  if (dev_.after_update(*session_, updates_, replay_place(), scrubbing_) && running_) {
    running_ = false;
    changed_since_publish_ = true;
  }
}

void HostThread::count_update() {
  awaiting_update_.clear();
  ++picture_;
  ++updates_;
  ++updates_since_publish_;
}

void HostThread::loop() {
  guard_this_thread(fault_);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Jobs first, each as its caller handed it.
    bool ran_job = false;
    while (!queue_.empty() && !stop_) {
      Queued q = std::move(queue_.front());
      queue_.pop_front();
      running_job_ = q.done;
      lock.unlock();
      q.job(*session_);
      if (q.publish) publish(Clock::now());
      finish(*q.done, true);
      ran_job = true;
      lock.lock();
      running_job_.reset();
    }
    if (stop_) break;
    lock.unlock();

    auto now = Clock::now();
    if (ran_job) {
      changed_since_publish_ = true;
      updates_since_publish_ = 0;
    }
    check_files(now);
    // Paused, the live link still counts what arrives (the next update applies the newest).
    if (!running_ && session_->transport().poll_live()) changed_since_publish_ = true;
    // Paused, the state a job (or a rebuilt module file, or a datagram) left is what the page
    // should see at once; running, the next update shows it.
    if (!running_ && changed_since_publish_) publish(now);
    if (running_) {
      if (speed_ != Speed::kFast) {
        if (now >= next_tick_) {
          update_once();
          next_tick_ += tick_period(speed_);
          // Far behind (a long job, a suspended process): start the count again from now
          // rather than race to catch up.
          if (now - next_tick_ > std::chrono::seconds(1)) next_tick_ = now + tick_period(speed_);
        }
      } else {
        const auto until = now + kFastBatch;
        do {
          update_once();
          // A job waiting, or the snapshot a job is waiting for, ends the run.
          if (changed_since_publish_) break;
          lock.lock();
          const bool waiting = !queue_.empty();
          lock.unlock();
          if (waiting) break;
        } while (Clock::now() < until);
      }
      now = Clock::now();
      if (updates_since_publish_ > 0 &&
          (changed_since_publish_ || now - last_publish_ >= kPublishInterval)) {
        publish(now);
      }
    }

    lock.lock();
    if (stop_ || !queue_.empty()) continue;
    if (running_ && speed_ == Speed::kFast) continue;
    const auto wake_at = running_ ? next_tick_ : Clock::now() + std::chrono::milliseconds(250);
    wake_.wait_until(lock, wake_at, [&] { return stop_ || !queue_.empty(); });
  }
}

std::string HostThread::state_json(Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - rate_since_).count();
  if (seconds >= 1.0) {
    rate_ = static_cast<double>(updates_ - rate_updates_) / seconds;
    rate_updates_ = updates_;
    rate_since_ = now;
  }
  if (!running_) rate_ = 0;

  look_at_log();

  Json gauges = Json::object();
  for (const GaugeState& s : session_->gauges().states()) gauges[s.id] = to_json(s);
  Json vars = Json::object();
  for (const VariableInfo& v : host_variables()) {
    vars[std::to_string(v.token)] = json_number(session_->var(v.token));
  }
  Json notices = Json::array();
  for (const Notice& n : session_->notices()) notices.push_back(to_json(n));
  Json files = Json::object();
  for (const ModuleFileState& f : session_->files().states()) {
    files[f.name] = {{"rebuilt", f.rebuilt}, {"refused", f.refused}, {"reloads", f.reloads}};
  }
  const std::vector<std::uint32_t> read = session_->gauges().tokens_read();
  for (std::uint32_t token : read) {
    vars[std::to_string(token)] = json_number(session_->var(token));
  }
  Json state = {
      {"sequence", sequence_},
      {"picture", picture_},
      {"layout", layout_},
      {"tick", json_number(session_->tick())},
      {"updates", updates_},
      {"running", running_},
      {"speed", speed_row(speed_).name},
      {"updates_per_second", rate_},
      {"open", session_->gauges().open_gauges()},
      {"gauges", std::move(gauges)},
      {"pictures", pictures_changed_at()},
      {"awaiting_update", awaiting_update()},
      {"vars", std::move(vars)},
      {"read", read},
      {"words", {{"175", session_->word(175)}}},
      {"replay", replay_json(session_->transport().place(), running_)},
      {"live", live_json(session_->transport().live_status())},
      {"host", {{"state", "running"}}},
      {"log",
       {{"exists", log_exists_}, {"size", log_size_}, {"generation", log_generation_.load()}}},
      {"notices", std::move(notices)},
      {"module_files", std::move(files)},
      {"breaks", dev_.told_json()},
  };
  return json_text(state);
}

void HostThread::publish(Clock::time_point now) {
  auto p = std::make_shared<Published>();
  p->sequence = ++sequence_;
  p->picture = picture_;
  p->layout = layout_;
  p->json = state_json(now);
  last_publish_ = now;
  changed_since_publish_ = false;
  updates_since_publish_ = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    latest_ = std::move(p);
  }
  published_.notify_all();
}

}  // namespace gaugehost::serve
