// A replay's rows and the live link's samples fed to the updates.

#include "transport.h"

#include "host/flights/live_flight.h"
#include "host/flights/track.h"
#include "module_files.h"
#include "tracks.h"

namespace gaugehost::serve {

Transport::Transport(HostDriver& host, ModuleFiles& modules, const Tracks& tracks,
                     std::function<void(const std::string&)> tell)
    : host_(host), modules_(modules), tracks_(tracks), tell_(std::move(tell)) {}

Transport::~Transport() = default;

bool Transport::choose(int id) {
  const TrackEntry* entry = tracks_.find(id);
  if (entry == nullptr) return false;
  stop_live();
  track_ = entry->flight;
  place_ = {id, 0, track_->rows()};
  start_values_.clear();
  for (const Target& c : track_->columns) {
    start_values_.push_back(c.word ? host_.word(c.index) : host_.var(c.index));
  }
  back_to_start();
  return true;
}

void Transport::release() {
  place_ = ReplayPlace();
  track_.reset();
  start_values_.clear();
}

void Transport::back_to_start() {
  std::string error;
  if (!modules_.restart_open(error)) tell_(error);
  // A module counts its samples by the tick from its load (corvane's row counter, its rates), so
  // a replay started at a later tick would show another count at the same row.
  for (std::size_t c = 0; c < track_->columns.size(); ++c) {
    host_.put(track_->columns[c], start_values_[c]);
  }
  host_.set_var(TICK18, 0);
  place_.row = 0;
}

Transport::Fed Transport::feed() {
  if (track_ != nullptr && place_.row < place_.rows) {
    const std::size_t row = place_.row++;
    for (std::size_t i = 0; i < track_->columns.size(); ++i) {
      if (const auto cell = track_->cell(row, i)) host_.put(track_->columns[i], *cell);
    }
    return place_.row == place_.rows ? Fed::kLastRow : Fed::kRow;
  }
  if (live_on() && apply_live()) return Fed::kSample;
  return Fed::kNothing;
}

bool Transport::start_live(const std::string& endpoint, std::string& error) {
  Endpoint where;
  if (!parse_endpoint(endpoint, where, error)) return false;
  // The host thread paces the updates and polls the link; the flight never ends of itself: a
  // silent link stays on until it is stopped, so that a sender may come back.
  LiveLimits limits;
  limits.paced = false;
  limits.silence_ends = 1e300;
  auto flight = std::make_unique<LiveFlight>();
  // The link before listens on until the new one does, so that a link refused (a port another
  // program holds) leaves it as it was; asked for its own port again, it lets go of it first.
  if (live_ && where.port != 0 && live_->link().port() == where.port) live_.reset();
  if (!flight->open(where, limits, {}, error)) return false;
  live_ = std::move(flight);
  release();
  return true;
}

void Transport::stop_live() { live_.reset(); }

bool Transport::poll_live() {
  if (live_ == nullptr) return false;
  const long long before = live_->link().counts().received;
  live_->link().poll(live_->now());
  return live_->link().counts().received != before;
}

bool Transport::apply_live() {
  TrackRow row;
  if (live_ == nullptr || !live_->next(row)) return false;
  bool applied = false;
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    if (!row.cells[i]) continue;
    host_.put(live_->columns()[i], *row.cells[i]);
    applied = true;
  }
  return applied;
}

std::optional<LiveStatus> Transport::live_status() {
  if (live_ == nullptr) return std::nullopt;
  LiveSource& link = live_->link();
  const double now = live_->now();
  static constexpr const char* kStates[] = {"waiting", "live", "silent"};
  const LiveCounts& n = link.counts();
  LiveStatus s;
  s.state = kStates[static_cast<int>(link.state(now))];
  s.address = link.endpoint().address;
  s.port = link.port();
  s.age = link.age(now);
  s.samples_per_second = link.samples_per_second(now);
  s.received = n.received;
  s.shown = n.used;
  s.replaced = n.dropped;
  s.new_flights = n.new_flights;
  s.new_senders = n.new_senders;
  s.refused = {{"wrong_columns", n.wrong_columns},
               {"not_a_number", n.not_a_number},
               {"not_finite", n.not_finite},
               {"too_long", n.too_long},
               {"other_sender", n.other_sender},
               {"out_of_order", n.out_of_order},
               {"repeated", n.repeated}};
  return s;
}

}  // namespace gaugehost::serve
