// corvane's readouts through the host core, on every panel that lists them: the text, the
// colour and the value returned for host values in, row by row of the catalogue. Colour rules
// are strict and look at the unrounded value; integer texts truncate toward zero; texts too long
// for five characters follow the fitting rule (fewer decimals, then '*').

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "corvane_support.h"

namespace {

using namespace corvane_test;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t kWord175 = 0xFFFFFFFF;  // stands for the data block's word 175 in a case

struct Input {
  uint32_t token;  // or kWord175
  double value;
};

struct ReadoutCase {
  const char* panels;  // the gauges whose trees list the record
  int column, row;
  std::vector<Input> inputs;
  const char* text;
  GAUGE_COLOUR colour;
  double returned;
};

std::vector<std::string> words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string describe(const ReadoutCase& c, const std::string& panel) {
  std::ostringstream out;
  out.precision(17);
  out << panel << " column " << c.column << " row " << c.row << " with";
  for (const Input& in : c.inputs) {
    out << " ";
    if (in.token == kWord175) {
      out << "word 175";
    } else {
      out << "token " << in.token;
    }
    out << " = " << in.value;
  }
  return out.str();
}

void expect_returned(double got, double expected, const std::string& where) {
  if (std::isinf(expected) || std::isnan(expected)) {
    EXPECT_EQ(std::isnan(got), std::isnan(expected)) << where;
    if (!std::isnan(expected)) {
      EXPECT_EQ(got, expected) << where;
    }
    return;
  }
  EXPECT_NEAR(got, expected, 1e-12 * std::fmax(1.0, std::fabs(expected))) << where;
}

// Each case runs on a freshly loaded module, once per panel that lists the record.
void run_cases(const std::vector<ReadoutCase>& cases) {
  for (const ReadoutCase& c : cases) {
    for (const std::string& panel : words(c.panels)) {
      const std::string where = describe(c, panel);
      Corvane corvane;
      gaugehost::Gauge* g = corvane.install(panel);
      ASSERT_NE(g, nullptr) << where;
      for (const Input& in : c.inputs) {
        if (in.token == kWord175) {
          corvane.word(175, static_cast<int32_t>(in.value));
        } else {
          corvane.set(in.token, in.value);
        }
      }
      corvane.update();
      const Cell cell{c.column, c.row};
      ELEMENT_STRING* e = corvane.readout(g, cell);
      ASSERT_NE(e, nullptr) << where;
      EXPECT_EQ(corvane.text(g, cell), c.text) << where;
      EXPECT_EQ(corvane.colour(g, cell), c.colour) << where;
      // The host passes the element, as for any version-700 readout.
      expect_returned(e->update_cb(e), c.returned, where);
    }
  }
}

TEST(CorvaneCatalogue, EveryReadoutOnEveryPanelThatListsIt) {
  // Texts keep the blanks the formats pad with. kWord175 is the data block's airspeed word,
  // which the IAS readouts read instead of their token 61.
  const std::vector<ReadoutCase> cases = {
      // clang-format off
      {"us gb kt", 1, 2, {{386, 12.25}}, " 12.2", kGreen, 12.25},  // an exact half rounds to even
      {"us gb kt", 1, 3, {{385, 300}}, "300.0", kGreen, 300},
      {"us gb kt", 1, 4, {{421, 60}}, "10.00", kGreen, 10.000002},
      {"us gr gb ru kt", 1, 5, {{409, -3.7}}, "   -3", kGreen, -3.7},  // truncated toward zero
      {"us gr gb ru kt", 1, 6, {{795, 0.25}}, " 25.0", kGreen, 25.0},
      {"us gb kt", 2, 1, {{73, 100}, {2, 0}}, "  328", kRed, 328.084},  // 328 feet: red
      {"us gb kt", 2, 1, {{73, 152.4}, {2, 0}}, "  500", kYellow, 500.000016},  // 500.000016 feet: yellow
      {"us gb kt", 2, 1, {{73, 500}, {2, 0}}, " 1640", kYellow, 1640.42},
      {"us gb kt", 2, 1, {{73, 1000}, {2, 0}}, " 3280", kGreen, 3280.84},
      {"us gb kt", 2, 1, {{73, 1000}, {2, 51200}}, " 3280", kYellow, 3280.84},  // 3280.84 feet over a ground of 656.17: yellow
      {"us gb kt", 2, 1, {{73, -0.3}, {2, 0}}, "    0", kRed, -0.9842519999999999},
      {"us gb kt", 2, 1, {{73, 152.54062012320014}, {2, 36}}, "  500", kYellow, 500.461368125},  // exactly 500 feet above the ground as 64-bit sums and products: yellow
      {"us gb", 2, 2, {{61, 434.49}}, "500.0", kRed, 500.00196771000003},  // 500.0019: red, though it shows 500.0
      {"us gb", 2, 2, {{61, 434.48829010609336}}, "500.0", kYellow, 500.0},  // exactly 500 as a 64-bit product: yellow
      {"us gb", 2, 2, {{61, 260.7}}, "300.0", kYellow, 300.0080853},
      {"us gb", 2, 2, {{61, 260.68}}, "300.0", kGreen, 299.98506972},  // 299.985: green, though it shows 300.0
      {"us gb", 2, 2, {{61, -50}}, "-57.5", kGreen, -57.53895},
      {"us gb", 2, 3, {{61, 123}, {kWord175, 33334}}, "300.0", kYellow, 300.006},  // 300.006: yellow
      {"us gb", 2, 3, {{61, 123}, {kWord175, 33333}}, "300.0", kGreen, 299.99699999999996},  // 299.997 shows 300.0 in green
      {"us gb", 2, 3, {{61, 123}, {kWord175, 55556}}, "500.0", kRed, 500.00399999999996},
      {"us gb", 2, 3, {{61, 123}, {kWord175, -1000}}, " -9.0", kGreen, -9.0},
      {"us gr gb ru kt", 2, 4, {{84, -0.5}}, "    0", kGreen, -0.5},
      {"us gr gb ru kt", 2, 4, {{84, 359.9}}, "  359", kGreen, 359.9},
      {"us gr gb ru kt", 2, 5, {{80, 0.25}}, "  0.2", kGreen, 0.25},  // an exact half rounds to even, as C99 printf does
      {"us gr gb ru kt", 2, 5, {{80, 0.35}}, "  0.3", kGreen, 0.35},
      {"us gr gb ru kt", 2, 6, {{78, 5}}, " -5.0", kGreen, -5},
      {"us gr gb ru kt", 2, 6, {{78, -12.34}}, " 12.3", kGreen, 12.34},
      {"us gr gb ru kt", 3, 1, {{351, 1889.4}}, " 3.00", kYellow, 3.0020676600000002},  // 3.002: yellow, though it shows 3.00
      {"us gr gb ru kt", 3, 1, {{351, -1888}}, "-3.00", kGreen, -2.9998432},  // -2.9998: green, though it shows -3.00
      {"us gr gb ru kt", 3, 1, {{351, 5035.4}}, " 8.00", kRed, 8.00074706},  // 8.0007: red
      {"us gr gb ru kt", 3, 1, {{351, -6293.6}}, "-10.0", kRed, -9.999901040000001},  // -9.9999: too long, one decimal less
      {"us gr gb ru kt", 3, 1, {{351, 629.4}}, " 1.00", kGreen, 1.00005366},
      {"us gr gb ru kt", 3, 2, {{64, 10240}}, "0.500", kGreen, 0.5000192},
      {"us gb kt", 3, 5, {{65, 1300}}, "999.6", kGreen, 999.627890625},
      {"us gb kt", 3, 5, {{65, 1605.4}}, " 1234", kGreen, 1234.46355046875},  // 1234.46 ft/min: too long, rounded anew to 1234
      {"us gr gb ru kt", 3, 6, {{789, 0.5}, {67, 0}}, " 28.6", kGreen, 0.5},
      {"us gr gb ru kt", 3, 6, {{789, 0.5}, {67, 0.9}}, " 28.6", kGreen, 0.5},  // a stall token below 1 hides the dot
      {"us gr gb ru kt", 3, 6, {{789, 0.5}, {67, 1}}, " 28.6", kRed, 0.5},  // stall: red
      {"us gr gb ru kt", 3, 6, {{789, -0.02}, {67, -1}}, " -1.1", kRed, -0.02},  // stall: red
      {"us gr gb ru kt", 4, 1, {{390, 239.99}}, "  239", kGreen, 239.99},
      {"us gb kt", 4, 2, {{402, 66000}}, "  120", kGreen, 120.00120000000001},
      {"us gb kt", 4, 3, {{404, 240.2}}, "  240", kGreen, 240.2},
      {"us gr gb ru kt", 4, 4, {{703, 0.5}}, " 28.6", kGreen, 0.5},
      {"us gb kt", 4, 5, {{702, -1234.9}}, "-1234", kGreen, -1234.9},
      {"us gb kt", 4, 5, {{702, 123456}}, "*****", kGreen, 123456},
      {"us gr gb ru kt", 4, 6, {{790, -0.01}}, " -0.6", kGreen, -0.01},
      {"us kt", 5, 1, {{391, 2116}}, " 29.9", kGreen, 29.918124000000002},
      {"us gr gb ru kt", 5, 2, {{783, 0.1}}, " 5.73", kGreen, 5.729579143313327},
      {"us gr gb ru kt", 5, 3, {{782, -0.1}}, " -5.7", kGreen, -5.729578},
      {"us gr gb ru kt", 5, 4, {{784, 0.2}}, " 11.5", kGreen, 11.459156},
      {"us gb kt", 5, 5, {{342, 16210}}, " 29.9", kGreen, 29.91757111875},
      {"us gb kt", 5, 6, {{341, 15}}, "59.0F", kGreen, 15},
      {"us gb kt", 5, 6, {{341, -40}}, " -40F", kGreen, -40},  // -40.0F is six characters: the decimal goes, the F stays
      {"us gb kt", 6, 1, {{417, 600}}, " 140F", kGreen, 140.3},
      {"us gb kt", 6, 2, {{415, 459}}, "   0F", kGreen, -0.6999999999999886},
      {"us gb kt", 6, 2, {{415, 419.7}}, " -40F", kGreen, -40.0},
      {"us gb kt", 6, 3, {{416, 600}}, " 140F", kGreen, 140.3},
      {"us kt", 7, 5, {{567, 600}}, " 140F", kGreen, 140.3},
      {"us gr gb ru kt", 6, 4, {{418, 8640}}, "   59", kGreen, 59.99999616},  // 0.006944444 is below 1/144
      {"us gr gb ru kt", 6, 5, {{732, 432000}}, " 2999", kGreen, 2999.999808},
      {"us gr gb ru kt", 6, 6, {{753, 24.06}}, " 24.1", kGreen, 24.06},
      {"us gr gb ru kt", 7, 1, {{626, 85.25}}, " 85.2", kGreen, 85.25},
      {"us gr gb ru kt", 7, 2, {{627, 101.3}}, "101.3", kGreen, 101.3},
      {"us gb kt", 7, 3, {{633, 5000.7}}, " 5000", kGreen, 5000.7},
      {"us gb kt", 7, 4, {{638, 1234.567}}, " 1235", kGreen, 1234.567},  // 1234.57 is too long: no decimals left
      {"us kt", 7, 6, {{700, 3}}, "    3", kGreen, 3},
      {"gr ru", 1, 2, {{386, 300}}, " 1136", kGreen, 1135.6236},  // 1135.6 litres: too long, one decimal less
      {"gr ru", 1, 2, {{386, 10}}, " 37.9", kGreen, 37.85412},
      {"gr ru", 1, 3, {{385, 10}}, " 37.9", kGreen, 37.85412},
      {"gr ru", 1, 4, {{421, 60}}, "37.85", kGreen, 37.854127570824},
      {"gr ru", 2, 1, {{73, 150}, {2, 25600}}, "  150", kRed, 150},  // 100 m over the ground: red
      {"gr ru", 2, 1, {{73, 1050}, {2, 25600}}, " 1050", kYellow, 1050},  // yellow
      {"gr ru", 2, 1, {{73, 1100}, {2, 25600}}, " 1100", kGreen, 1100},  // exactly 1000 m over the ground: green
      {"gr ru", 2, 1, {{73, 99.5}, {2, 0}}, "   99", kRed, 99.5},
      {"gr ru", 2, 2, {{61, 269.978}}, "500.0", kGreen, 499.99925600000006},  // 499.999: green
      {"gr ru", 2, 2, {{61, 269.97840172786175}}, "500.0", kGreen, 500.0},  // exactly 500.0 as a 64-bit product: green
      {"gr ru", 2, 2, {{61, 270.03}}, "500.1", kYellow, 500.09556},  // 500.1: yellow
      {"gr ru", 2, 2, {{61, 432.05}}, "800.2", kRed, 800.1566},
      {"gr ru", 2, 2, {{61, 431.9654427645788}}, "800.0", kYellow, 800.0},  // exactly 800.0 as a 64-bit product: yellow
      {"gr ru", 2, 3, {{61, 50}, {kWord175, 34533}}, "500.2", kYellow, 500.179287168},
      {"gr ru", 2, 3, {{61, 50}, {kWord175, 20000}}, "289.7", kGreen, 289.68192},
      {"gr ru", 3, 5, {{65, 512}}, " 2.00", kGreen, 2.0},
      {"gr ru", 4, 2, {{402, 100000}}, "  135", kGreen, 135.5818},
      {"gr ru", 4, 3, {{402, 55000}, {390, 2399}}, "  296", kGreen, 296.7015769861},
      {"gr ru", 4, 3, {{402, 1000}, {390, 0}}, "12946", kGreen, 12946.977904848001},  // at 0 rpm: 5252 times the horsepower, times 1.35582
      {"gr ru", 4, 3, {{402, 55000}, {390, -1}}, "*****", kGreen, kInf},  // at -1 rpm the divisor is 0: no number
      {"gr ru", 4, 3, {{402, kNan}, {390, -1}}, "*****", kGreen, kNan},  // no number over that 0 stays no number, not an infinity
      {"gr ru", 4, 5, {{702, 1000}}, " 4448", kGreen, 4448.222000000001},
      {"gr ru", 5, 5, {{342, 16210}}, "759.9", kGreen, 759.9062598125},
      {"gr ru", 5, 6, {{341, 21.5}}, "21.5C", kGreen, 21.5},
      {"gr ru", 5, 6, {{341, -17.8}}, " -18C", kGreen, -17.8},  // -17.8C is six characters: the decimal goes, the C stays
      {"gr ru", 6, 1, {{417, 491.7}}, "   0C", kGreen, 32.0},  // 0 C
      {"gr ru", 6, 1, {{417, 459.7}}, " -17C", kGreen, 0.0},  // -17.8 C truncates to -17
      {"gr ru", 6, 1, {{417, 600}}, "  60C", kGreen, 140.3},
      {"gr ru", 6, 2, {{415, 491.7}}, "   0C", kGreen, 32.0},  // 0 C
      {"gr ru", 6, 2, {{415, 459.7}}, " -17C", kGreen, 0.0},  // -17.8 C truncates to -17
      {"gr ru", 6, 2, {{415, 600}}, "  60C", kGreen, 140.3},
      {"gr ru", 6, 3, {{416, 491.7}}, "   0C", kGreen, 32.0},  // 0 C
      {"gr ru", 6, 3, {{416, 459.7}}, " -17C", kGreen, 0.0},  // -17.8 C truncates to -17
      {"gr ru", 6, 3, {{416, 600}}, "  60C", kGreen, 140.3},
      {"gr ru", 7, 3, {{633, 1000}}, " 4448", kGreen, 4448.222000000001},
      {"gr ru", 7, 4, {{638, 100}}, "45.36", kGreen, 45.35924},
      {"gr", 5, 1, {{391, 2116}}, "  1.0", kGreen, 0.9998976024},
      {"ru", 5, 1, {{391, 2116}}, "759.9", kGreen, 759.922254},
      {"gb", 5, 1, {{391, 2116.14}}, "  0.0", kGreen, 5.083094919584585e-05},  // 29.92 inHg: standard
      {"gb", 5, 1, {{391, 1582.856}}, " -3.7", kGreen, -3.704478126176469},  // 22.38 inHg
      {"gr gb ru", 7, 5, {{630, 654.321}}, "654.3", kGreen, 654.321},
      {"kt", 2, 2, {{61, 300}}, "300.0", kGreen, 300},  // green
      {"kt", 2, 2, {{61, 300.1}}, "300.1", kYellow, 300.1},  // yellow
      {"kt", 2, 2, {{61, 500.5}}, "500.5", kRed, 500.5},  // red
      {"kt", 2, 3, {{61, 50}, {kWord175, 38360}}, "300.0", kYellow, 300.00534328799995},
      {"kt", 2, 3, {{61, 50}, {kWord175, 38350}}, "299.9", kGreen, 299.92713542999996},
      {"kt", 2, 3, {{61, 50}, {kWord175, 64000}}, "500.5", kRed, 500.5302911999999},

      // clang-format on
  };
  run_cases(cases);
}

struct SingleCase {
  const char* gauge;
  std::vector<Input> inputs;
  const char* text;
  GAUGE_COLOUR colour;
  double returned;
};

// The nine single readout gauges: factors, formats and thresholds of their own.
TEST(CorvaneCatalogue, SingleGaugesWithFactorsAndThresholdsOfTheirOwn) {
  const std::vector<SingleCase> cases = {
      // clang-format off
      {"airspeed", {{61, 260}}, "  299", kGreen, 299.442},
      {"airspeed", {{61, 261}}, "  300", kYellow, 300.5937},  // 300.59: yellow
      {"airspeed", {{61, 434}}, "  499", kYellow, 499.83779999999996},
      {"airspeed", {{61, 435}}, "  500", kRed, 500.98949999999996},  // 500.99: red
      {"airspeed", {{61, -10}}, "  -11", kGreen, -11.517},
      {"radar_alt", {{73, 152}, {2, 0}}, "  498", kRed, 498.68768},
      {"radar_alt", {{73, 153}, {2, 0}}, "  501", kYellow, 501.96852},
      {"radar_alt", {{73, 914}, {2, 0}}, " 2998", kYellow, 2998.68776},  // just under 3000 feet
      {"radar_alt", {{73, 915}, {2, 0}}, " 3001", kGreen, 3001.9686},  // just over
      {"radar_alt", {{73, 914.399970739201}, {2, 0}}, " 3000", kGreen, 3000.0},  // at 3000 exactly: not below
      {"radar_alt", {{73, 1000}, {2, 128000}}, " 1640", kYellow, 1640.42},  // 1000 m over a 500 m ground
      {"radar_alt", {{73, -1}, {2, 0}}, "   -3", kRed, -3.28084},
      {"radar_alt", {{73, 400000}, {2, 0}}, "*****", kGreen, 1312336.0},  // a seven-digit height
      {"gun_ammo", {{357, 250.7}}, "  250", kGreen, 250.7},
      {"cannon_ammo", {{358, 1000000.0}}, "*****", kGreen, 1000000.0},  // seven digits
      {"gforce", {{351, 605}}, " 1.00", kGreen, 1.000000265},
      {"gforce", {{351, 3999.05}}, " 6.61", kYellow, 6.61000175165},
      {"gforce", {{351, -3999.05}}, "-6.61", kYellow, -6.61000175165},
      {"gforce", {{351, 6001.6}}, " 9.92", kRed, 9.9200026288},
      {"gforce", {{351, -6001.6}}, "-9.92", kRed, -9.9200026288},
      {"gforce", {{351, 3630.01}}, " 6.00", kYellow, 6.00001811893},  // a hair above 6 still shows 6.00
      {"gforce", {{351, -6100}}, "-10.1", kRed, -10.0826473},  // -10.08 is too long
      {"mach", {{64, 9957.6}}, "0.470", kGreen, 0.46999872000000004},
      {"mach", {{64, 12076.3}}, "0.570", kYellow, 0.57000136},
      {"mach", {{64, 15042.4}}, "0.710", kRed, 0.7100012800000001},
      {"mach", {{64, 10593.3}}, "0.500", kYellow, 0.50000376},  // a hair above 0.5 shows 0.500 in yellow
      {"mach", {{64, 10593.1}}, "0.500", kGreen, 0.49999432000000005},  // a hair below it, 0.500 in green
      {"cg_pct", {{795, 0.25}}, " 25.0", kGreen, 25.0},
      {"hp", {{402, 550}}, "    1", kGreen, 1.00001},
      {"elevator", {{782, -0.1}}, " -5.7", kGreen, -5.729578},
      // clang-format on
  };
  for (const SingleCase& c : cases) {
    std::ostringstream where;
    where.precision(17);
    where << c.gauge << " with";
    for (const Input& in : c.inputs) where << " token " << in.token << " = " << in.value;
    Corvane corvane;
    gaugehost::Gauge* g = corvane.install(c.gauge);
    ASSERT_NE(g, nullptr) << where.str();
    for (const Input& in : c.inputs) corvane.set(in.token, in.value);
    corvane.update();
    ELEMENT_STRING* e = corvane.readout(g, 0, 0);
    ASSERT_NE(e, nullptr) << where.str();
    EXPECT_EQ(corvane.text(g, 0, 0), c.text) << where.str();
    EXPECT_EQ(e->look.fg_color, c.colour) << where.str();
    expect_returned(e->update_cb(e), c.returned, where.str());
  }
}

// Fractions round as C99 printf rounds (glibc natively, MinGW-w64's own printf in the shipped
// module): an exact binary tie goes to the even digit. msvcrt's own sprintf would round these
// halves away from zero (0.25 to 0.3) and spell NaN and infinity its own way.
TEST(CorvaneCatalogue, FractionsRoundLikeC99Printf) {
  const struct {
    Cell cell;
    uint32_t token;
    double value;
    const char* text;
  } cases[] = {
      {{2, 5}, 80, 0.25, "  0.2"},   {{2, 5}, 80, 0.75, "  0.8"},   {{2, 5}, 80, -0.25, " -0.2"},
      {{2, 5}, 80, 2.25, "  2.2"},   {{6, 6}, 753, 24.25, " 24.2"}, {{7, 1}, 626, 85.75, " 85.8"},
      {{7, 4}, 638, 0.125, " 0.12"}, {{7, 4}, 638, 0.375, " 0.38"}, {{7, 4}, 638, -0.625, "-0.62"},
      {{2, 5}, 80, kNan, "*****"},   {{2, 5}, 80, kInf, "*****"},   {{7, 4}, 638, -kInf, "*****"},
  };
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  for (const auto& c : cases) {
    corvane.set(c.token, c.value);
    corvane.update();
    EXPECT_EQ(corvane.text(us, c.cell), c.text)
        << "column " << c.cell.column << " row " << c.cell.row << " with " << c.value;
  }
}

// Without a host data block the IAS readouts have nothing to show: "  ---", 0 returned, and the
// load colour kept. Every other readout works as before.
TEST(CorvaneCatalogue, AirspeedWordWithoutDataBlock) {
  for (const char* panel : {"us", "gb", "gr", "ru", "kt"}) {
    Corvane corvane(/*data_block=*/false);
    gaugehost::Gauge* g = corvane.install(panel);
    ASSERT_NE(g, nullptr);
    corvane.set(61, 600);  // the token the IAS records name, which they never read
    corvane.update();
    const Cell ias{2, 3};
    ELEMENT_STRING* e = corvane.readout(g, ias);
    ASSERT_NE(e, nullptr) << panel;
    EXPECT_EQ(corvane.text(g, ias), "  ---") << panel;
    EXPECT_EQ(corvane.colour(g, ias), kGreen) << panel;
    EXPECT_EQ(e->update_cb(e), 0.0) << panel;
    EXPECT_NE(corvane.text(g, {2, 2}), "  ---") << panel << ": the true airspeed needs no block";
  }
}

// Whatever a host sends, every text stays within its buffer (the driver checks the guard bytes
// after each update) and nothing reaches undefined behaviour (the native build runs this under
// the sanitizers).
TEST(CorvaneCatalogue, AnyHostValueStaysInsideTheBuffers) {
  const double values[] = {kNan,    -kNan,        kInf,          -kInf, 1e308, -1e308,  5e-324,
                           -5e-324, 2147483648.0, -2147483649.0, 0.0,   -0.0,  99999.5, -9999.5};
  const int32_t words[] = {2147483647, -2147483647 - 1, 0, -1};
  std::vector<std::string> gauges = kPanels;
  gauges.insert(gauges.end(), kSingles.begin(), kSingles.end());
  for (const std::string& name : gauges) {
    Corvane corvane;
    gaugehost::Gauge* g = corvane.install(name);
    ASSERT_NE(g, nullptr);
    std::vector<uint32_t> tokens;
    for (const gaugehost::ElementView& view : corvane.driver().elements(*g)) {
      const ELEMENT_HEADER* e = view.element;
      if (e->element_type == GAUGE_ELEMENT_STRING) {
        for (const MODULE_VAR& v : reinterpret_cast<const ELEMENT_STRING*>(e)->source_var) {
          if (v.id != GAUGE_TOKEN_NONE && v.id != TICK18) tokens.push_back(v.id);
        }
      } else if (e->element_type == GAUGE_ELEMENT_ICON) {
        const uint32_t id = reinterpret_cast<const ELEMENT_ICON*>(e)->source_var.id;
        if (id != TICK18) tokens.push_back(id);
      }
    }
    ASSERT_FALSE(tokens.empty()) << name;
    for (std::size_t i = 0; i < std::size(values); ++i) {
      for (uint32_t token : tokens) corvane.set(token, values[i]);
      corvane.word(175, words[i % std::size(words)]);
      corvane.update_at(static_cast<FLOAT64>(10 * i + 10));
      SCOPED_TRACE(name + " with every value " + std::to_string(values[i]));
      for (const gaugehost::ElementView& view : corvane.driver().elements(*g)) {
        if (view.element->element_type != GAUGE_ELEMENT_STRING) continue;
        const char* text = reinterpret_cast<const ELEMENT_STRING*>(view.element)->string;
        ASSERT_NE(text, nullptr);
        EXPECT_LE(std::strlen(text), 5u)
            << "at " << view.element->position.x << "," << view.element->position.y;
      }
    }
  }
}

}  // namespace
