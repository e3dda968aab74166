// brindel: a twin-engine display for version-610 hosts.
//
// For each engine the two turbine speeds in percent and the fuel flow in pounds per hour; for
// the aircraft the fuel quantity and the endurance at the present total fuel flow. Every readout
// is recomputed from host variables on each update; the module keeps no state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "brindel_bitmaps.h"  // artgen's, from resources/brindel.art
#include "frame/gauge_frame.h"
#include "frame/host_variables.h"
#include "frame/text.h"

GAUGE_EXPORT frame::PanelsImport ImportTable;
GAUGE_EXPORT GAUGESLINKAGE<1> Linkage;

constinit frame::PanelsImport ImportTable = frame::kPanelsImport;

namespace {

using frame::element;
using frame::gauge_header;
using frame::GaugeRoutines610;
using frame::mouse_end_list;
using frame::mouse_end_parent;
using frame::mouse_parent;
using frame::panels_in;
using frame::readout_look;
using frame::static_image;
using frame::string_element_610;

PANELS* panels() { return panels_in(ImportTable); }

// ---- Readouts: one row each, in chain order -----------------------------------------------------

enum class Shows : std::uint8_t {
  kPercent,      // a turbine speed
  kWholeNumber,  // a fuel flow or the fuel quantity, as the host gives it
  kEndurance,    // hours of fuel at the total fuel flow
};

struct Readout {
  GAUGE_POINT position;
  uint32_t token;  // the first source variable, whose value the callback receives
  int32_t width;   // of the text box; every box is 33 pixels high
  uint32_t characters;
  Shows shows;
};

// The chain the host updates and draws: the root's next list holds the first readout, each
// readout's next list the one after it, and the last readout has none. The upper row is the
// first engine, the lower row the second. The third source variable of every readout is TICK18,
// which no callback reads.
// clang-format off
constexpr Readout kChain[] = {
    // position  token                        box  characters shows                     readout
    {{273, 110}, host_var::FUEL_QUANTITY,     100, 4,         Shows::kEndurance},    // Hours
    {{273, 50},  host_var::FUEL_QUANTITY,     100, 5,         Shows::kWholeNumber},  // Fuel
    {{161, 110}, host_var::ENGINE2_FUEL_FLOW, 100, 5,         Shows::kWholeNumber},  // lower FF-lb
    {{161, 65},  host_var::ENGINE1_FUEL_FLOW, 100, 5,         Shows::kWholeNumber},  // upper FF-lb
    {{89, 110},  host_var::ENGINE2_N2,        60,  3,         Shows::kPercent},      // lower N2%
    {{89, 65},   host_var::ENGINE1_N2,        60,  3,         Shows::kPercent},      // upper N2%
    {{17, 110},  host_var::ENGINE2_N1,        60,  3,         Shows::kPercent},      // lower N1%
    {{17, 65},   host_var::ENGINE1_N1,        60,  3,         Shows::kPercent},      // upper N1%
};
// clang-format on
constexpr std::size_t kReadouts = std::size(kChain);

// Where the readout of a token stands in the chain (the first, if several read it).
constexpr std::size_t position_of(uint32_t token) {
  std::size_t i = 0;
  while (i < kReadouts && kChain[i].token != token) ++i;
  return i;
}

// ---- Callbacks, one per readout ----------------------------------------------------------------

extern GAUGEHDR brindel_gauge;
extern std::array<GAUGE_ELEMENT_STRING_610, kReadouts> readouts;

constexpr TextFormat kPercent = text_format("%3d");
constexpr TextFormat kWholeNumber = text_format("%5d");
constexpr TextFormat kHoursBelowTen = text_format("%4.2f");  // 2.50
constexpr TextFormat kHoursFromTen = text_format("%02.1f");  // 12.3

// A raw turbine speed of 16384 is 100 percent; above 115 percent the reading is not believed
// and shows 0.
template <std::size_t I>
FLOAT64 GAUGE_CALL percent_update(FLOAT64 raw) {
  FLOAT64 percent = raw / 163.84;
  if (percent > 115) percent = 0;
  write_readout<text_form(kPercent)>(&readouts[I], percent);
  return percent;
}

template <std::size_t I>
FLOAT64 GAUGE_CALL whole_number_update(FLOAT64 value) {
  write_readout<text_form(kWholeNumber)>(&readouts[I], value);
  return value;
}

// Hours of fuel at the present total flow, read from the two fuel-flow readouts' own source
// variables as the host last stored them. The readout never shows more than 99.9: an aircraft
// with fuel and no flow shows 99.9, one with neither shows 0.00, and an endurance that would
// print as 100.0 is capped too.
template <std::size_t I>
FLOAT64 GAUGE_CALL endurance_update(FLOAT64 fuel_quantity) {
  constexpr std::size_t kUpperFlow = position_of(host_var::ENGINE1_FUEL_FLOW);
  constexpr std::size_t kLowerFlow = position_of(host_var::ENGINE2_FUEL_FLOW);
  static_assert(kUpperFlow < kReadouts && kLowerFlow < kReadouts, "both flows are readouts");
  const FLOAT64 total_flow =
      readouts[kUpperFlow].source_var[0].value + readouts[kLowerFlow].source_var[0].value;
  FLOAT64 endurance;
  if (total_flow == 0) {
    endurance = fuel_quantity > 0 ? 99.9 : 0.0;
  } else {
    endurance = fuel_quantity / total_flow;
  }
  // 99.95 is the first value that "%02.1f" prints as 100.0.
  if (endurance >= 99.95) endurance = 99.9;
  if (endurance >= 10) {
    write_readout<text_form(kHoursFromTen)>(&readouts[I], endurance);
  } else {
    write_readout<text_form(kHoursBelowTen)>(&readouts[I], endurance);
  }
  return endurance;
}

template <std::size_t I>
constexpr GAUGE_STRING_CALLBACK_610 callback_of() {
  if constexpr (kChain[I].shows == Shows::kPercent) {
    return percent_update<I>;
  } else if constexpr (kChain[I].shows == Shows::kWholeNumber) {
    return whole_number_update<I>;
  } else {
    return endurance_update<I>;
  }
}

// ---- Records: the chain, generated from its rows -----------------------------------------------

// Next list i holds readout i: the root's is the first, then each readout's but the last.
using NextList = std::array<ELEMENT_HEADER*, 2>;
constexpr std::array<NextList, kReadouts> next_lists() {
  std::array<NextList, kReadouts> lists{};
  for (std::size_t i = 0; i < kReadouts; ++i) lists[i] = {element(readouts[i]), nullptr};
  return lists;
}
constinit std::array<NextList, kReadouts> next = next_lists();

constexpr GAUGE_STRING_LOOK look(int32_t width, uint32_t characters) {
  return readout_look(width, 33, GAUGE_COLOUR_CYAN, "Courier New Bold", characters);
}

template <std::size_t... I>
constexpr std::array<GAUGE_ELEMENT_STRING_610, kReadouts> chain_records(std::index_sequence<I...>) {
  return {string_element_610(kChain[I].position, {kChain[I].token, GAUGE_TOKEN_NONE, TICK18},
                             look(kChain[I].width, kChain[I].characters), callback_of<I>(),
                             &brindel_gauge, I + 1 < kReadouts ? next[I + 1].data() : nullptr)...};
}
constinit std::array<GAUGE_ELEMENT_STRING_610, kReadouts> readouts =
    chain_records(std::make_index_sequence<kReadouts>());

constinit ELEMENT_STATIC_IMAGE root = static_image(
    bitmaps::kEngineFace, GAUGE_IMAGE_FLAGS_ROOT_UNSCALED, &brindel_gauge, next[0].data());
constinit ELEMENT_HEADER* elements_list[] = {element(root)};

// Only a tooltip for the whole gauge; nothing to click.
constinit MOUSERECT mouse_list[] = {
    mouse_parent(GAUGE_WHOLE_GAUGE, 0xA40F),
    mouse_end_parent(),
    mouse_end_list(),
};

using Routines = GaugeRoutines610<panels, &brindel_gauge, mouse_list>;
constinit GAUGEHDR brindel_gauge =
    gauge_header<Routines>(GAUGE_HEADER_VERSION_610, "brindel", elements_list, 100, nullptr);

}  // namespace

constinit GAUGESLINKAGE<1> Linkage = frame::module_linkage({&brindel_gauge});
