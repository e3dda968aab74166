// brindel: a twin-engine display for version-610 hosts.
//
// For each engine the two turbine speeds in percent and the fuel flow in pounds per hour; for
// the aircraft the fuel quantity and the endurance at the present total fuel flow. Every readout
// is recomputed from host variables on each update; the module keeps no state.

#include "frame/gauge_frame.h"
#include "frame/text.h"

GAUGE_EXPORT PanelsImport ImportTable;
GAUGE_EXPORT GAUGESLINKAGE<1> Linkage;

constinit PanelsImport ImportTable = kPanelsImport;

namespace {

PANELS* panels() { return panels_in(ImportTable); }

extern GAUGEHDR brindel_gauge;

constexpr TextFormat kPercent = text_format("%3d");
constexpr TextFormat kWholeNumber = text_format("%5d");
constexpr TextFormat kHoursBelowTen = text_format("%4.2f");  // 2.50
constexpr TextFormat kHoursFromTen = text_format("%02.1f");  // 12.3

// A raw turbine speed of 16384 is 100 percent; above 115 percent the reading is not believed
// and shows 0.
template <GAUGE_ELEMENT_STRING_610* Readout>
FLOAT64 GAUGE_CALL percent_update(FLOAT64 raw) {
  FLOAT64 percent = raw / 163.84;
  if (percent > 115) percent = 0;
  write_readout(Readout, kPercent, percent);
  return percent;
}

template <GAUGE_ELEMENT_STRING_610* Readout>
FLOAT64 GAUGE_CALL whole_number_update(FLOAT64 value) {
  write_readout(Readout, kWholeNumber, value);
  return value;
}

FLOAT64 GAUGE_CALL endurance_update(FLOAT64 fuel);

// ---- Records: a chain, root first, each next list holding one element --------------------------

constexpr GAUGE_STRING_LOOK look(int32_t width, uint32_t characters) {
  return readout_look(width, 33, GAUGE_COLOUR_CYAN, "Courier New Bold", characters);
}

// The upper row is the first engine (tokens 136, 135, 638), the lower row the second (171, 170,
// 657). The third source variable of every readout is TICK18, which no callback reads.
extern GAUGE_ELEMENT_STRING_610 upper_n1, lower_n1, upper_n2, lower_n2, upper_ff, lower_ff, fuel,
    hours;

constinit GAUGE_ELEMENT_STRING_610 upper_n1 = string_element_610(
    {17, 65}, {136, 0, TICK18}, look(60, 3), percent_update<&upper_n1>, &brindel_gauge);
constinit ELEMENT_HEADER* lower_n1_next[] = {element(upper_n1), nullptr};
constinit GAUGE_ELEMENT_STRING_610 lower_n1 =
    string_element_610({17, 110}, {171, 0, TICK18}, look(60, 3), percent_update<&lower_n1>,
                       &brindel_gauge, lower_n1_next);
constinit ELEMENT_HEADER* upper_n2_next[] = {element(lower_n1), nullptr};
constinit GAUGE_ELEMENT_STRING_610 upper_n2 =
    string_element_610({89, 65}, {135, 0, TICK18}, look(60, 3), percent_update<&upper_n2>,
                       &brindel_gauge, upper_n2_next);
constinit ELEMENT_HEADER* lower_n2_next[] = {element(upper_n2), nullptr};
constinit GAUGE_ELEMENT_STRING_610 lower_n2 =
    string_element_610({89, 110}, {170, 0, TICK18}, look(60, 3), percent_update<&lower_n2>,
                       &brindel_gauge, lower_n2_next);
constinit ELEMENT_HEADER* upper_ff_next[] = {element(lower_n2), nullptr};
constinit GAUGE_ELEMENT_STRING_610 upper_ff =
    string_element_610({161, 65}, {638, 0, TICK18}, look(100, 5), whole_number_update<&upper_ff>,
                       &brindel_gauge, upper_ff_next);
constinit ELEMENT_HEADER* lower_ff_next[] = {element(upper_ff), nullptr};
constinit GAUGE_ELEMENT_STRING_610 lower_ff =
    string_element_610({161, 110}, {657, 0, TICK18}, look(100, 5), whole_number_update<&lower_ff>,
                       &brindel_gauge, lower_ff_next);
constinit ELEMENT_HEADER* fuel_next[] = {element(lower_ff), nullptr};
constinit GAUGE_ELEMENT_STRING_610 fuel =
    string_element_610({273, 50}, {791, 0, TICK18}, look(100, 5), whole_number_update<&fuel>,
                       &brindel_gauge, fuel_next);
constinit ELEMENT_HEADER* hours_next[] = {element(fuel), nullptr};
constinit GAUGE_ELEMENT_STRING_610 hours = string_element_610(
    {273, 110}, {791, 0, TICK18}, look(100, 4), endurance_update, &brindel_gauge, hours_next);
constinit ELEMENT_HEADER* root_next[] = {element(hours), nullptr};

constinit ELEMENT_STATIC_IMAGE root =
    static_image(0x1000, GAUGE_IMAGE_FLAGS_ROOT_UNSCALED, &brindel_gauge, root_next);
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

// ---- Endurance ---------------------------------------------------------------------------------

// Hours of fuel at the present total flow, read from the two fuel-flow readouts' own source
// variables as the host last stored them. The readout never shows more than 99.9: an aircraft
// with fuel and no flow shows 99.9, one with neither shows 0.00, and an endurance that would
// print as 100.0 is capped too.
FLOAT64 GAUGE_CALL endurance_update(FLOAT64 fuel_quantity) {
  const FLOAT64 total_flow = upper_ff.source_var[0].value + lower_ff.source_var[0].value;
  FLOAT64 endurance;
  if (total_flow == 0) {
    endurance = fuel_quantity > 0 ? 99.9 : 0.0;
  } else {
    endurance = fuel_quantity / total_flow;
  }
  // 99.95 is the first value that "%02.1f" prints as 100.0.
  if (endurance >= 99.95) endurance = 99.9;
  write_readout(&hours, endurance >= 10 ? kHoursFromTen : kHoursBelowTen, endurance);
  return endurance;
}

}  // namespace

constinit GAUGESLINKAGE<1> Linkage = module_linkage({&brindel_gauge});
