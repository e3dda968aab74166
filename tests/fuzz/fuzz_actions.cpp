/*
 * Decodes a byte string into actions on loaded gauge modules and, in the other direction, turns a
 * scenario script into such a byte string. Flight::run takes one action at a time from a Reader,
 * applies it to the driver, then checks the gauge texts and the newly written part of the data
 * log, and stops at the first problem. SeedHost stands in for a real host while a script runs and
 * appends the matching action bytes. Both directions index the same token and gauge lists of a
 * Flight, so reordering those lists, the special values or the operations changes what existing
 * streams mean.
 */
#include "fuzz_actions.h"

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>

#include "host/base/files.h"
#include "host/runner/script_runner.h"
#include "host/scripts/script.h"
#include "recorder/log_format.h"

namespace fuzz {

// The value kind byte of a set-variable action indexes this list directly: kinds 0 to 35 pick an
// entry, and 36 is the first that becomes a small number. Adding an entry takes one kind away from
// the small numbers, and inserting one in the middle shifts the meaning of saved streams.
const std::vector<double> kSpecialValues = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    0.9,
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(),
    1e308,
    -1e308,
    std::numeric_limits<double>::max(),
    2147483647.0,
    2147483648.0,
    -2147483648.0,
    -2147483649.0,
    4294967295.0,
    4294967296.0,
    9.2233720368547758e18,
    1e9,
    100000.0,
    99999.5,
    1234.5,
    500.0,
    3000.0,
    16384.0,
    18841.6,
    180.0,
    -180.0,
    359.5,
    459.7,
    491.7,
};

namespace {

// The order here sets the module index of a reload action. The part before the dot must be the
// module's name, because run() looks the module up by it.
const char* const kModuleFiles[] = {"corvane.gau", "tessory.gau", "brindel.gau"};

struct Spot {
  int x, y;
};
// Points where things happen: the record area and its edges, the stopwatch line, corners.
const Spot kSpots[] = {{55, 9},  {51, 4}, {60, 15}, {61, 4}, {50, 3}, {63, 9},
                       {30, 17}, {1, 12}, {59, 22}, {30, 5}, {0, 0},  {507, 84}};

// A number as printf writes it, right-aligned: digits with an optional sign and fraction, or a
// value that is not a number or infinite, as the C library spells it.
bool is_number_field(const std::string& field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  // The sign is skipped before the words are compared, so "-nan" and "-inf" pass as well.
  if (i < field.size() && field[i] == '-') ++i;
  if (field.compare(i, std::string::npos, "nan") == 0 ||
      field.compare(i, std::string::npos, "inf") == 0) {
    return true;
  }
  const std::size_t digits = i;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
  // At least one digit is needed before the point and, further down, after it: "  -12.5" passes,
  // while "", ".5" and "5." are refused.
  if (i == digits) return false;
  if (i < field.size() && field[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
    if (i == fraction) return false;
  }
  // Anything left over, such as an exponent, a decimal comma or trailing spaces, makes the field
  // malformed.
  return i == field.size();
}

bool is_log_line(const std::string& line) {
  if (line == data_log::kFirstLine || line == data_log::kLastLine ||
      line == data_log::kHeaderLine.data()) {
    return true;
  }
  std::size_t fields = 0;
  std::size_t start = 0;
  // Splits at tabs, so n tabs give n + 1 fields. A trailing tab yields an empty last field, which
  // is_number_field refuses.
  while (true) {
    const std::size_t tab = line.find('\t', start);
    const std::string field = line.substr(start, tab == std::string::npos ? tab : tab - start);
    if (!is_number_field(field)) return false;
    ++fields;
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields == data_log::kColumnCount;
}

}  // namespace

// A cursor over the stream that never moves past its end. An action cut short still completes,
// with zeros for its missing operands, and done() then ends the run.
struct Flight::Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool done() const { return at >= size; }
  std::uint8_t u8() { return at < size ? data[at++] : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return v;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
  double f64() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(u8()) << (8 * i);
    double v;
    // Copies the bits unchanged, so a stream can produce any double, including every NaN pattern.
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

Flight::Flight(const std::string& module_folder, bool data_block)
    : folder_(module_folder), data_block_(data_block) {
  // Logs left by an earlier flight go before any module is loaded, which matches the starting
  // log_size_ of -1 for "no file".
  std::remove("data_log.txt");
  remove_kept_logs();
  for (const char* file : kModuleFiles) {
    // Modules absent from the folder are left out, so a module index counts only the files that
    // are present.
    struct stat info;
    if (stat((folder_ + file).c_str(), &info) == 0) module_files_.push_back(file);
  }
  for (std::size_t i = 0; i < module_files_.size(); ++i) load(i);
  collect_gauges();

  // Every token the records name, and a few they do not.
  std::set<std::uint32_t> tokens = {TICK18, GROUND_ALTITUDE, 999, 0xFFFFFFFF};
  for (gaugehost::Gauge* g : gauges_) {
    for (const gaugehost::ElementView& view : driver_.elements(*g)) {
      const ELEMENT_HEADER* e = view.element;
      if (e->element_type == GAUGE_ELEMENT_ICON) {
        tokens.insert(reinterpret_cast<const ELEMENT_ICON*>(e)->source_var.id);
      } else if (e->element_type == GAUGE_ELEMENT_STRING) {
        // The two header versions lay out a string element differently, so the version has to
        // choose the struct before source_var is read.
        const bool v610 = g->version() == GAUGE_HEADER_VERSION_610;
        const MODULE_VAR* vars =
            v610 ? reinterpret_cast<const GAUGE_ELEMENT_STRING_610*>(e)->source_var
                 : reinterpret_cast<const ELEMENT_STRING*>(e)->source_var;
        for (int i = 0; i < 3; ++i) tokens.insert(vars[i].id);
      }
    }
  }
  tokens.erase(GAUGE_TOKEN_NONE);
  // The set leaves the tokens sorted and without duplicates, so a token index means the same in
  // each flight over the same modules.
  tokens_.assign(tokens.begin(), tokens.end());
}

// The locale belongs to the whole process; without this, a locale action would carry over into the
// next flight.
Flight::~Flight() { std::setlocale(LC_ALL, "C"); }

void Flight::load(std::size_t module_index) {
  std::string error;
  // Set before each load, because a reload flips data_block_ and then comes through here.
  driver_.supply_data_block(data_block_);
  if (driver_.load(folder_ + module_files_[module_index], error) == nullptr) {
    std::fprintf(stderr, "fuzz: %s\n", error.c_str());
    std::abort();
  }
}

void Flight::collect_gauges() {
  gauges_.clear();
  // The ids are gathered once and keep their order from then on. After a reload only the pointers
  // are looked up again, so a gauge index still names the same gauge even if the driver now lists
  // its modules in another order.
  if (gauge_ids_.empty()) {
    for (const auto& m : driver_.modules()) {
      for (GAUGEHDR* h : m->gauges) gauge_ids_.push_back({m->name, h->gauge_name});
    }
  }
  for (const gaugehost::GaugeId& id : gauge_ids_) gauges_.push_back(driver_.find(id));
}

// Reads what the recorder added to data_log.txt since the last look, line by line; a file that
// shrank (a new recording) is read from its start again.
std::string Flight::check_log() {
  struct stat info;
  const long long size = stat("data_log.txt", &info) == 0 ? info.st_size : -1;
  if (size == log_size_) return "";
  if (size < log_checked_) {
    log_checked_ = 0;
    log_line_ = 1;
  }
  log_size_ = size;
  if (size <= 0) return "";
  std::ifstream in("data_log.txt", std::ios::binary);
  in.seekg(log_checked_);
  std::string text(static_cast<std::size_t>(size - log_checked_), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.empty()) return "";
  // Every line the recorder writes is whole: a file never ends in part of one.
  if (text.back() != '\n') return "data_log.txt ends in a partial line";
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string content = text.substr(start, end - start);
    // The file is read in binary, so a carriage return before the line feed is still there and is
    // dropped before the comparison.
    if (!content.empty() && content.back() == '\r') content.pop_back();
    if (!is_log_line(content)) {
      return "data_log.txt line " + std::to_string(log_line_) + " is malformed: " + content;
    }
    start = end + 1;
    ++log_line_;
  }
  // Moves on only after every line has passed. As the text ended in a line feed, the next look
  // starts at the beginning of a line.
  log_checked_ += static_cast<long long>(text.size());
  return "";
}

// A new recording keeps the previous log under a new name: the harness removes those, so that a
// long run does not fill its folder.
void Flight::remove_kept_logs() {
  char name[32];
  for (int n = 1; n <= data_log::kMostKeptFiles; ++n) {
    std::snprintf(name, sizeof name, data_log::kKeptFileFormat, n);
    // Kept files are taken to be numbered from 1 without gaps, so the first one that can't be
    // removed ends the search.
    if (std::remove(name) != 0) break;
  }
}

std::string Flight::check() {
  const std::vector<std::string> problems = driver_.check_texts();
  if (!problems.empty()) return problems.front();
  return check_log();
}

std::string Flight::run(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  while (!in.done()) {
    // Wraps around the nine operations: byte 10 is the same as byte 1, a set word.
    const std::uint8_t op = in.u8() % kOpCount;
    switch (op) {
      case kSetVariable: {
        const std::uint32_t token = tokens_[in.u8() % tokens_.size()];
        const std::uint8_t kind = in.u8();
        double value;
        if (kind < kSpecialValues.size()) {
          value = kSpecialValues[kind];
        } else if (kind == 255) {
          value = in.f64();
        } else {
          // Kind 36 gives -92, 128 gives 0 and 254 gives 126.
          value = static_cast<double>(kind) - 128;
        }
        driver_.set_var(token, value);
        break;
      }
      case kSetWord: {
        const std::uint8_t index = in.u8();
        driver_.set_word(index, static_cast<int32_t>(in.u32()));
        break;
      }
      case kMoveTick: {
        // The delta is signed, so the tick can jump backwards: four bytes of 0xFF move it by -1.
        const auto delta = static_cast<double>(static_cast<std::int32_t>(in.u32()));
        driver_.set_var(TICK18, driver_.tick() + delta);
        break;
      }
      case kRun: {
        const int updates = 1 + in.u8() % 32;
        for (int i = 0; i < updates; ++i) {
          driver_.update();
          // Checked after each update and not just after the action, so that a later update in the
          // same run can't hide a problem.
          if (std::string problem = check(); !problem.empty()) return problem;
        }
        break;
      }
      case kClick: {
        gaugehost::Gauge* g = gauges_[in.u8() % gauges_.size()];
        const std::uint8_t spot = in.u8();
        Spot point = kSpots[spot % std::size(kSpots)];
        if (spot == 255) {
          // Signed 16-bit coordinates allow clicks at negative positions and far outside a panel.
          point.x = static_cast<std::int16_t>(in.u16());
          point.y = static_cast<std::int16_t>(in.u16());
        }
        // The operands are already consumed when a gauge turns out to be null, so the stream stays
        // in step.
        if (g && driver_.click(*g, point.x, point.y)) remove_kept_logs();
        break;
      }
      case kInstall:
      case kKill: {
        gaugehost::Gauge* g = gauges_[in.u8() % gauges_.size()];
        if (g && op == kInstall) driver_.install(*g);
        if (g && op == kKill) driver_.kill(*g);
        break;
      }
      case kReload: {
        const std::size_t index = in.u8() % module_files_.size();
        std::string name = module_files_[index];
        name.resize(name.find('.'));
        driver_.unload(driver_.module_named(name));
        data_block_ = !data_block_;
        load(index);
        // Unloading leaves the old gauge pointers of this module stale; they must be fetched again
        // before the next action or check uses them.
        collect_gauges();
        break;
      }
      case kLocale:
        // A zero byte, or a machine without the German locale, ends in the C locale.
        if (in.u8() == 0 || std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
          std::setlocale(LC_ALL, "C");
        }
        break;
    }
    ++actions_;
    if (std::string problem = check(); !problem.empty()) {
      return "action " + std::to_string(actions_) + ": " + problem;
    }
  }
  return "";
}

namespace {

// A script run against the seed: what the flight does becomes actions of the stream. Settings
// are gathered and written, with the updates they precede, once a second of updates (or before
// any other action), so that a whole flight fits a seed: a ramp moves once a second.
class SeedHost : public gaugehost::ScriptHost {
 public:
  SeedHost(const Flight& flight, std::vector<std::uint8_t>& out) : flight_(flight), out_(out) {}

  // The run's end: what is still gathered is written.
  void finish() override { flush(); }

  bool load(const std::string& path, std::string& name, std::string&) override {
    name = gaugehost::stem_of(path);
    loaded_.push_back(name);
    return true;
  }
  void unload(const std::string& module) override { std::erase(loaded_, module); }
  std::vector<std::string> modules() const override { return loaded_; }
  std::vector<std::string> gauges_of(const std::string& module) const override {
    std::vector<std::string> names;
    for (const gaugehost::GaugeId& id : flight_.gauge_ids()) {
      if (id.module == module) names.push_back(id.gauge);
    }
    return names;
  }
  // Overwrites the flags byte at the front, which must already exist. It holds for the whole
  // stream, so the last call in a script wins.
  void supply_data_block(bool supplied) override { out_[0] = supplied ? 1 : 0; }
  void install(const gaugehost::GaugeId& gauge) override { gauge_action(kInstall, gauge); }
  void kill(const gaugehost::GaugeId& gauge) override { gauge_action(kKill, gauge); }
  bool installed(const gaugehost::GaugeId&) const override { return true; }
  void put(const gaugehost::Target& target, FLOAT64 value) override {
    // The map keeps one value per target until the next flush, so 18 steps of a ramp within a
    // second leave only the last. A variable is stored under its position in the token list, as
    // the stream needs, and one that the flight doesn't list is dropped.
    if (target.word) {
      pending_[{true, target.index}] = gaugehost::data_block_word(value);
      return;
    }
    const auto& tokens = flight_.tokens();
    const auto at = std::find(tokens.begin(), tokens.end(), target.index);
    if (at != tokens.end()) pending_[{false, static_cast<uint32_t>(at - tokens.begin())}] = value;
  }
  void update() override {
    // Updates past the limit are not encoded, though settings and other actions still are.
    if (updates_ >= kMaxUpdates) return;
    ++updates_;
    if (++pending_updates_ == kTicksPerSecond) flush();
  }
  void click(const gaugehost::GaugeId& gauge, int x, int y) override {
    // Written first, so that the click comes after the settings and updates that preceded it in
    // the script.
    flush();
    const std::optional<std::size_t> index = gauge_index(gauge);
    if (!index) return;
    out_.push_back(kClick);
    out_.push_back(static_cast<std::uint8_t>(*index));
    // Spot 255 announces explicit coordinates, which follow as two bytes each, low byte first.
    out_.push_back(255);
    out_.push_back(static_cast<std::uint8_t>(x));
    out_.push_back(static_cast<std::uint8_t>(x >> 8));
    out_.push_back(static_cast<std::uint8_t>(y));
    out_.push_back(static_cast<std::uint8_t>(y >> 8));
  }
  void print(const std::string&) override {}
  std::string dump(const gaugehost::GaugeId&) override { return ""; }
  bool snapshot(const gaugehost::GaugeId&, const std::string&, const gaugehost::DrawSize&,
                std::string&) override {
    return true;
  }
  bool set_locale(const std::string& name, std::string&) override {
    flush();
    out_.push_back(kLocale);
    out_.push_back(name == "C" ? 0 : 1);
    return true;
  }

 private:
  static constexpr long long kMaxUpdates = 6000;  // keeps seeds small
  // Also the most updates one run action is given here; it must stay within the 32 that run() can
  // decode from one byte.
  static constexpr int kTicksPerSecond = 18;

  std::optional<std::size_t> gauge_index(const gaugehost::GaugeId& gauge) const {
    const auto& ids = flight_.gauge_ids();
    const auto at = std::find(ids.begin(), ids.end(), gauge);
    if (at == ids.end()) return std::nullopt;
    return static_cast<std::size_t>(at - ids.begin());
  }
  void gauge_action(Op op, const gaugehost::GaugeId& gauge) {
    flush();
    if (const std::optional<std::size_t> index = gauge_index(gauge)) {
      out_.push_back(op);
      out_.push_back(static_cast<std::uint8_t>(*index));
    }
  }
  void put32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Settings go out before the updates they apply to. The map's order puts variables first, then
  // words, each by index.
  void flush() {
    for (const auto& [target, value] : pending_) {
      if (target.first) {
        out_.push_back(kSetWord);
        out_.push_back(static_cast<std::uint8_t>(target.second));
        put32(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
      } else {
        out_.push_back(kSetVariable);
        out_.push_back(static_cast<std::uint8_t>(target.second));
        // Kind 255 carries the eight bytes of the double, so the value arrives exactly, whether or
        // not it is among the special values.
        out_.push_back(255);
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
      }
    }
    pending_.clear();
    if (pending_updates_ > 0) {
      out_.push_back(kRun);
      // The decoder adds the one back: 18 updates are written as 17 and read as 1 + 17 % 32 = 18.
      out_.push_back(static_cast<std::uint8_t>(pending_updates_ - 1));
    }
    pending_updates_ = 0;
  }

  const Flight& flight_;
  std::vector<std::uint8_t>& out_;
  std::vector<std::string> loaded_;
  std::map<std::pair<bool, std::uint32_t>, double> pending_;  // (word?, index) -> value
  int pending_updates_ = 0;
  long long updates_ = 0;
};

}  // namespace

// A script that doesn't parse leaves out untouched; one that fails while running leaves the
// actions encoded up to then, so out is of use only when this returns true.
bool encode_scenario(const std::string& path, const std::string& text, const Flight& flight,
                     std::vector<std::uint8_t>& out, std::string& error) {
  gaugehost::Script script;
  if (!gaugehost::parse_script(path, text, script, error)) return false;
  out.assign(1, 1);  // flags: with a data block
  SeedHost seed(flight, out);
  gaugehost::RunOptions options;
  options.modules_folder = flight.module_folder();
  gaugehost::ScriptRun run(script, seed, options, 0);
  if (!run.run()) {
    error = run.error();
    return false;
  }
  return true;
}

}  // namespace fuzz
