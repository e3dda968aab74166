// The fuzzer's view of a flight: a byte stream decoded into host actions on all three modules.
//
// Stream: one byte of flags (bit 0: the host supplies a data block), then actions, each an
// operation byte and its operands (little-endian). Every byte string is a valid stream: operands
// past the end read as zero, indices wrap around their lists.
//
//   set variable   token index, value kind (a special value, 255: 8 bytes of a double follow,
//                  else the kind minus 128 as a small whole number)
//   set word       word index, 4 bytes signed value
//   move tick      4 bytes signed, added to TICK18
//   run            updates - 1 (0 to 31)
//   click          gauge index, spot index [, 2 + 2 bytes x, y when the spot is 255]
//   install, kill  gauge index
//   reload         module index (unloads and loads it again, flipping the data block)
//   locale         0: the C locale, else one with a decimal comma (if the machine has one)

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/core.h"
#include "host/core/host_driver.h"

namespace fuzz {

enum Op : std::uint8_t {
  kSetVariable,
  kSetWord,
  kMoveTick,
  kRun,
  kClick,
  kInstall,
  kKill,
  kReload,
  kLocale,
  kOpCount,
};

// The three modules loaded from one folder, their gauges in a fixed order, every token their
// records name, and the checks that every action must pass.
class Flight {
 public:
  Flight(const std::string& module_folder, bool data_block);
  ~Flight();

  // Runs a whole stream; returns the first problem found, or "" if none.
  std::string run(const std::uint8_t* data, std::size_t size);
  std::size_t actions() const { return actions_; }

  const std::vector<gaugehost::GaugeId>& gauge_ids() const { return gauge_ids_; }
  const std::string& module_folder() const { return folder_; }
  const std::vector<std::uint32_t>& tokens() const { return tokens_; }

 private:
  struct Reader;
  void load(std::size_t module_index);
  void collect_gauges();
  std::string check();
  std::string check_log();
  void remove_kept_logs();

  gaugehost::HostDriver driver_;
  std::string folder_;
  bool data_block_;
  std::vector<std::string> module_files_;
  std::vector<gaugehost::Gauge*> gauges_;
  std::vector<gaugehost::GaugeId> gauge_ids_;
  std::vector<std::uint32_t> tokens_;
  long long log_size_ = -1;
  long long log_checked_ = 0;  // bytes of data_log.txt checked so far
  int log_line_ = 1;           // the number of the next line to check
  std::size_t actions_ = 0;
};

// Special values the host can send, chosen by a value kind byte.
extern const std::vector<double> kSpecialValues;

// Encodes a scenario script as a stream (seeds for the corpus). Ramps become a set and a run
// for every second of updates; commands with no action (dumps, snapshots, echoes) are left out.
bool encode_scenario(const std::string& path, const std::string& text, const Flight& flight,
                     std::vector<std::uint8_t>& out, std::string& error);

}  // namespace fuzz
