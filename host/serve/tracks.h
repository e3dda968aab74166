// The flights the workbench keeps to replay: one entry per track, holding its name, its rows,
// the flight model's own values of a recorded flight and its phases, and what it takes in
// memory; and the bounds on what is kept, so that no upload can take the host's memory.
// Host thread only, as the replay that reads them.

#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/flights/provenance.h"
#include "host/flights/track.h"

namespace gaugehost {
struct ModelValues;  // host/charts/chart_truth.h
}  // namespace gaugehost

namespace gaugehost::serve {

struct TrackInfo {
  int id = 0;
  std::string name;
  std::size_t rows = 0;
  std::vector<std::string> columns;  // variable names, tokens or wN
  std::vector<FlightPhase> phases;   // a shipped recording's, from its provenance file
};

struct TrackEntry {
  int id = 0;
  std::string name;  // its file name
  std::shared_ptr<const Track> flight;
  // The flight model's own values of a recorded flight, read when it was added; null for a
  // track of host values, which carries none.
  std::shared_ptr<const ModelValues> model;
  std::vector<FlightPhase> phases;
  std::size_t bytes = 0;  // what its rows and model values take in memory
  bool uploaded = false;  // uploads make room for one another, oldest first
};

class Tracks {
 public:
  // The most the flights kept take in memory together (their rows, not their files: two samples
  // a day apart are a day of rows), and the most uploads kept at once.
  static constexpr std::size_t kMostBytes = std::size_t{256} << 20;
  static constexpr std::size_t kMostUploads = 16;

  Tracks();
  ~Tracks();

  // Reads a track by its file name's extension (see kTrackFormats in tracks.cpp); returns its
  // id. A flight that would take the flights kept past kMostBytes is refused, saying so, before
  // any of it is kept.
  std::optional<int> add(const std::string& name, const std::string& bytes, std::string& error);
  // Reads a flight from a file; a recording takes the phases of the provenance file beside it
  // (see flight_phases_beside). A provenance file that cannot be read leaves the flight without
  // phases and says why in `warning`.
  std::optional<int> add_file(const std::string& path, std::string& error, std::string& warning);
  // An upload: room is made first by forgetting the oldest uploads but `keep` (the track being
  // replayed) until it fits the bounds; a flight that cannot be read, or that is larger than
  // every flight kept may be, is refused before any is forgotten.
  std::optional<int> upload(const std::string& name, const std::string& bytes, int keep,
                            std::string& error);
  // What a flight would take in memory once added, counted without keeping it; none, with its
  // fault, for a flight add would refuse as unreadable.
  std::optional<std::size_t> measure(const std::string& name, const std::string& bytes,
                                     std::string& error) const;
  // What the flights kept take in memory now.
  std::size_t kept_bytes() const;
  // Forgets a track; the caller makes sure it is not the one being replayed.
  bool remove(int id);

  const TrackEntry* find(int id) const;
  std::optional<TrackInfo> info(int id) const;
  std::vector<TrackInfo> infos() const;

 private:
  void make_room(std::size_t bytes, int keep);

  std::vector<TrackEntry> entries_;  // oldest first
  int next_id_ = 1;
};

}  // namespace gaugehost::serve
