// corvane: a flight data display and recorder for version-700 hosts.
//
// Five full-width panels, one per unit system ("us", "gr", "gb", "ru", "kt"), show about forty
// flight, engine and systems values each; nine small gauges show one value each; a click on a
// panel's play icon records sampled values to "data_log.txt".
//
// Sections: exports; readout records, generated from the catalogue; the records with state of
// their own; the panel trees; the panel mouse list; the single readout gauges; gauge headers and
// Linkage.

#include <array>
#include <cstddef>
#include <iterator>

#include "corvane_bitmaps.h"  // artgen's, from resources/corvane.art
#include "recorder/catalogue.h"
#include "recorder/data_log.h"
#include "recorder/rates.h"

constinit frame::PanelsAndDataBlockImport ImportTable = frame::kPanelsAndDataBlockImport;

namespace corvane {
namespace {

// ---- Readout records, one per catalogue row ----------------------------------------------------

// Every readout of the module: a 44 x 11 box of five characters of "Courier New", green at load.
constexpr GAUGE_STRING_LOOK kReadoutLook =
    readout_look(44, 11, GAUGE_COLOUR_GREEN, "Courier New", 5);

template <const Readout& Row>
constinit ELEMENT_STRING record = string_element(Row.position, Row.tokens, kReadoutLook,
                                                 readout<Row>, Row.defined_for);

// The record of a row, as a tree lists it.
template <const Readout& Row>
constexpr ELEMENT_HEADER* listed = element(record<Row>);

// ---- Records with state of their own: row counter, rates, icons (all US panel records) --------

constinit ELEMENT_STRING row_counter_readout =
    string_element(grid(1, 1), {TICK18, 0, 0}, kReadoutLook, row_counter_update, &us_gauge);
constinit ELEMENT_STRING roll_readout =
    string_element(grid(3, 3), {host_var::BANK, 0, 0}, kReadoutLook, roll_update, &us_gauge);
constinit ELEMENT_STRING turn_readout =
    string_element(grid(3, 4), {host_var::HEADING, 0, 0}, kReadoutLook, turn_update, &us_gauge);

// The stall icon lies over the middle of the AoA label; play and pause in the label space right
// of the row counter. Play and pause each show the first of their two images while recording
// (logging), the second otherwise.
static_assert(bitmaps::kPlayNotRecording == bitmaps::kPlayRecording + 1 &&
                  bitmaps::kPauseNotLogging == bitmaps::kPauseLogging + 1,
              "an icon's images are numbered from its first");
constinit ELEMENT_ICON stall_icon = icon_element(
    bitmaps::kStallIcon, {201, 70}, host_var::STALL_WARNING, 1, stall_icon_update, &us_gauge);
constinit ELEMENT_ICON play_icon =
    icon_element(bitmaps::kPlayRecording, {51, 4}, TICK18, 2, play_icon_update, &us_gauge);
constinit ELEMENT_ICON pause_icon =
    icon_element(bitmaps::kPauseLogging, {63, 4}, TICK18, 2, pause_icon_update, &us_gauge);

// ---- Panel trees -------------------------------------------------------------------------------

// One entry of the panels' element order: the record each panel lists there. A record named in
// several columns is one record in several trees; a panel whose box stays empty lists nothing
// (its bit is clear in `on`).
enum : unsigned { kUs = 1, kGr = 2, kGb = 4, kRu = 8, kKt = 16, kAllFive = 31 };

struct Slot {
  bool readout;
  unsigned on;  // the panels that list a record here
  ELEMENT_HEADER* us;
  ELEMENT_HEADER* gr;
  ELEMENT_HEADER* gb;
  ELEMENT_HEADER* ru;
  ELEMENT_HEADER* kt;
};

// on_all: one record on all five panels; us_or_metric: one record on us, gb and kt, another on gr
// and ru; each: a record per panel, in the order us, gr, gb, ru, kt.
constexpr Slot on_all(ELEMENT_HEADER* e) { return {true, kAllFive, e, e, e, e, e}; }
constexpr Slot us_or_metric(ELEMENT_HEADER* us, ELEMENT_HEADER* metric) {
  return {true, kAllFive, us, metric, us, metric, us};
}
constexpr Slot each(ELEMENT_HEADER* us, ELEMENT_HEADER* gr, ELEMENT_HEADER* gb, ELEMENT_HEADER* ru,
                    ELEMENT_HEADER* kt) {
  return {true, kAllFive, us, gr, gb, ru, kt};
}
constexpr Slot us_and_kt_only(ELEMENT_HEADER* e) {
  return {true, kUs | kKt, e, nullptr, nullptr, nullptr, e};
}
constexpr Slot icon_on_all(ELEMENT_ICON& icon) {
  ELEMENT_HEADER* e = element(icon);
  return {false, kAllFive, e, e, e, e, e};
}

// clang-format off
constexpr Slot kTree[] = {
    icon_on_all(stall_icon),
    us_or_metric(listed<kGal>, listed<kLtr>),
    on_all(listed<kTrim>),
    us_or_metric(listed<kAux>, listed<kMetricAux>),
    each(listed<kMpsi>, listed<kAta>, listed<kBoost>, listed<kRussianMmHg>, listed<kMpsi>),
    on_all(listed<kElev>),
    on_all(listed<kAilrn>),
    us_or_metric(listed<kGph>, listed<kLtrPerHour>),
    on_all(listed<kBeta>),
    on_all(listed<kBank>),
    us_or_metric(listed<kFt>, listed<kMetres>),
    each(listed<kMph>, listed<kKmh>, listed<kMph>, listed<kKmh>, listed<kKtas>),
    each(listed<kIas>, listed<kMetricIas>, listed<kIas>, listed<kMetricIas>, listed<kKias>),
    on_all(listed<kHdg>),
    on_all(element(turn_readout)),
    on_all(element(roll_readout)),
    on_all(listed<kMach>),
    on_all(listed<kGs>),
    us_or_metric(listed<kFpm>, listed<kMps>),
    on_all(listed<kPitch>),
    on_all(listed<kRpm>),
    us_or_metric(listed<kHp>, listed<kKw>),
    us_or_metric(listed<kThrst>, listed<kMetricThrst>),
    on_all(listed<kProp>),
    us_or_metric(listed<kTorq>, listed<kMetricTorq>),
    on_all(listed<kWepT>),
    on_all(element(row_counter_readout)),
    us_or_metric(listed<kInHg>, listed<kMetricMmHg>),
    us_or_metric(listed<kOutsideF>, listed<kOutsideC>),
    on_all(listed<kAoA>),
    us_or_metric(listed<kOilT>, listed<kMetricOilT>),
    on_all(listed<kOilP>),
    us_or_metric(listed<kRot>, listed<kMetricRot>),
    us_or_metric(listed<kCht>, listed<kMetricCht>),
    on_all(listed<kHyd>),
    on_all(listed<kBat>),
    on_all(listed<kCgPercent>),
    on_all(listed<kCn1>),
    on_all(listed<kCn2>),
    us_or_metric(listed<kLbT>, listed<kNewtons>),
    us_or_metric(listed<kPph>, listed<kMetricPph>),
    each(listed<kEgt>, listed<kEgt630>, listed<kEgt630>, listed<kEgt630>, listed<kEgt>),
    icon_on_all(play_icon),
    icon_on_all(pause_icon),
    us_and_kt_only(listed<kBesideTag>),
};
// clang-format on

// A panel: its bit, and its column of the table.
template <unsigned Bit, ELEMENT_HEADER* Slot::*Column>
struct Panel {
  static constexpr std::size_t count(bool readouts_only) {
    std::size_t n = 0;
    for (const Slot& slot : kTree) {
      if ((slot.on & Bit) != 0 && (slot.readout || !readouts_only)) ++n;
    }
    return n;
  }

  // The next list: the panel's records in tree order, ended by null.
  using NextList = std::array<ELEMENT_HEADER*, count(false) + 1>;
  static constexpr NextList next_list() {
    NextList list{};
    std::size_t n = 0;
    for (const Slot& slot : kTree) {
      if ((slot.on & Bit) != 0) list[n++] = slot.*Column;
    }
    list[n] = nullptr;
    return list;
  }
};

using Us = Panel<kUs, &Slot::us>;
using Gr = Panel<kGr, &Slot::gr>;
using Gb = Panel<kGb, &Slot::gb>;
using Ru = Panel<kRu, &Slot::ru>;
using Kt = Panel<kKt, &Slot::kt>;

static_assert(Us::count(true) == 42, "the US panel fills all 42 grid positions");
static_assert(Kt::count(true) == 42, "so does the US Navy panel");
static_assert(Us::count(false) == 45 && Kt::count(false) == 45);
static_assert(Gr::count(false) == 44 && Gb::count(false) == 44 && Ru::count(false) == 44);

constinit Us::NextList us_next = Us::next_list();
constinit Gr::NextList gr_next = Gr::next_list();
constinit Gb::NextList gb_next = Gb::next_list();
constinit Ru::NextList ru_next = Ru::next_list();
constinit Kt::NextList kt_next = Kt::next_list();

constinit ELEMENT_STATIC_IMAGE us_root =
    static_image(bitmaps::kUsPanel, GAUGE_IMAGE_FLAGS_ROOT, &us_gauge, us_next.data());
constinit ELEMENT_STATIC_IMAGE gr_root =
    static_image(bitmaps::kGrPanel, GAUGE_IMAGE_FLAGS_ROOT, &gr_gauge, gr_next.data());
constinit ELEMENT_STATIC_IMAGE gb_root =
    static_image(bitmaps::kGbPanel, GAUGE_IMAGE_FLAGS_ROOT, &gb_gauge, gb_next.data());
constinit ELEMENT_STATIC_IMAGE ru_root =
    static_image(bitmaps::kRuPanel, GAUGE_IMAGE_FLAGS_ROOT, &ru_gauge, ru_next.data());
constinit ELEMENT_STATIC_IMAGE kt_root =
    static_image(bitmaps::kKtPanel, GAUGE_IMAGE_FLAGS_ROOT, &kt_gauge, kt_next.data());

constinit ELEMENT_HEADER* us_list[] = {element(us_root)};
constinit ELEMENT_HEADER* gr_list[] = {element(gr_root)};
constinit ELEMENT_HEADER* gb_list[] = {element(gb_root)};
constinit ELEMENT_HEADER* ru_list[] = {element(ru_root)};
constinit ELEMENT_HEADER* kt_list[] = {element(kt_root)};

// ---- The panel mouse list, named by all five panels --------------------------------------------

// A tooltip over a grid position's box: the host's help text, the same on every panel whatever
// the panel shows there.
constexpr MOUSERECT tooltip(int32_t column, int32_t row, uint32_t help_id) {
  const GAUGE_POINT at = grid(column, row);
  return mouse_parent({at.x, at.y, 44, 12}, help_id);
}

// clang-format off
constinit MOUSERECT panel_mouse_list[] = {
    mouse_parent(GAUGE_WHOLE_GAUGE, 0),
    tooltip(1, 2, 0xAB26), mouse_end_parent(),  // Gal
    tooltip(5, 1, 0xAB46), mouse_end_parent(),  // Mpsi
    tooltip(5, 2, 0xAB2C), mouse_end_parent(),  // Trim
    tooltip(2, 5, 0xAB0D), mouse_end_parent(),  // Bank
    tooltip(2, 1, 0xAB07), mouse_end_parent(),  // Ft
    tooltip(2, 2, 0xAB02), mouse_end_parent(),  // MPH
    tooltip(2, 3, 0xAB34), mouse_end_parent(),  // IAS
    tooltip(3, 1, 0xA51C), mouse_end_parent(),  // G's
    tooltip(3, 5, 0xA306), mouse_end_parent(),  // Fpm
    tooltip(2, 6, 0xAB0D), mouse_end_parent(),  // Pitch, the same help as Bank
    tooltip(4, 4, 0xA878), mouse_end_parent(),  // Prop
    tooltip(6, 6, 0xA431), mouse_end_parent(),  // Bat
    mouse_child({51, 4, 10, 12}, record_toggle),  // the record area, exactly over the play icon
    mouse_end_parent(),
    mouse_end_list(),
};
// clang-format on

static_assert(std::size(panel_mouse_list) == 28);

// ---- Single readout gauges: each its own face and readout --------------------------------------

template <const Readout& Row>
constinit ELEMENT_HEADER* single_next[2] = {listed<Row>, nullptr};
template <const Readout& Row>
constinit ELEMENT_STATIC_IMAGE single_root = static_image(bitmaps::kSingleFace,
                                                          GAUGE_IMAGE_FLAGS_ROOT, Row.defined_for,
                                                          single_next<Row>);
template <const Readout& Row>
constinit ELEMENT_HEADER* single_list[1] = {element(single_root<Row>)};

// ---- Gauge headers and module routines ---------------------------------------------------------

// One routine set for all fourteen gauges; it always passes the root of "us".
using Routines = GaugeRoutines700<panels, &us_gauge>;

// A recording still open when the host unloads the module ends as the second click would end
// it, so that the file is complete and its stream does not outlive the module.
void GAUGE_CALL module_deinit() { end_recording(); }

constexpr uint32_t kPanelWidth = 508;  // millimetres
constexpr uint32_t kSingleWidth = 44;

}  // namespace

constinit GAUGEHDR us_gauge =
    gauge_header<Routines>(GAUGE_HEADER_VERSION_700, "us", us_list, kPanelWidth, panel_mouse_list);
constinit GAUGEHDR gr_gauge =
    gauge_header<Routines>(GAUGE_HEADER_VERSION_700, "gr", gr_list, kPanelWidth, panel_mouse_list);
constinit GAUGEHDR gb_gauge =
    gauge_header<Routines>(GAUGE_HEADER_VERSION_700, "gb", gb_list, kPanelWidth, panel_mouse_list);
constinit GAUGEHDR ru_gauge =
    gauge_header<Routines>(GAUGE_HEADER_VERSION_700, "ru", ru_list, kPanelWidth, panel_mouse_list);
constinit GAUGEHDR kt_gauge =
    gauge_header<Routines>(GAUGE_HEADER_VERSION_700, "kt", kt_list, kPanelWidth, panel_mouse_list);

constinit GAUGEHDR airspeed_gauge = gauge_header<Routines>(
    GAUGE_HEADER_VERSION_700, "airspeed", single_list<single::kAirspeed>, kSingleWidth, nullptr);
constinit GAUGEHDR radar_alt_gauge = gauge_header<Routines>(
    GAUGE_HEADER_VERSION_700, "radar_alt", single_list<single::kRadarAlt>, kSingleWidth, nullptr);
constinit GAUGEHDR gun_ammo_gauge = gauge_header<Routines>(
    GAUGE_HEADER_VERSION_700, "gun_ammo", single_list<single::kGunAmmo>, kSingleWidth, nullptr);
constinit GAUGEHDR cannon_ammo_gauge =
    gauge_header<Routines>(GAUGE_HEADER_VERSION_700, "cannon_ammo",
                           single_list<single::kCannonAmmo>, kSingleWidth, nullptr);
constinit GAUGEHDR gforce_gauge = gauge_header<Routines>(
    GAUGE_HEADER_VERSION_700, "gforce", single_list<single::kGforce>, kSingleWidth, nullptr);
constinit GAUGEHDR mach_gauge = gauge_header<Routines>(
    GAUGE_HEADER_VERSION_700, "mach", single_list<single::kMach>, kSingleWidth, nullptr);
constinit GAUGEHDR cg_pct_gauge = gauge_header<Routines>(
    GAUGE_HEADER_VERSION_700, "cg_pct", single_list<single::kCgPct>, kSingleWidth, nullptr);
constinit GAUGEHDR hp_gauge = gauge_header<Routines>(
    GAUGE_HEADER_VERSION_700, "hp", single_list<single::kHp>, kSingleWidth, nullptr);
constinit GAUGEHDR elevator_gauge = gauge_header<Routines>(
    GAUGE_HEADER_VERSION_700, "elevator", single_list<single::kElevator>, kSingleWidth, nullptr);

// The gauges in the order Linkage lists them: the five panels, then the nine single gauges.
constexpr GAUGEHDR* kGauges[] = {
    &us_gauge,       &gr_gauge,        &gb_gauge,       &ru_gauge,          &kt_gauge,
    &airspeed_gauge, &radar_alt_gauge, &gun_ammo_gauge, &cannon_ammo_gauge, &gforce_gauge,
    &mach_gauge,     &cg_pct_gauge,    &hp_gauge,       &elevator_gauge,
};
static_assert(std::size(kGauges) == 14);

}  // namespace corvane

constinit GAUGESLINKAGE<14> Linkage =
    frame::module_linkage(corvane::kGauges, corvane::module_deinit);
