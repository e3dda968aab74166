// A host process that has set a locale with a decimal comma: the modules share its C library,
// and still write their texts with a decimal point, as every reader of them expects.

#include "frame/text.h"
#include "support/comma_locale.h"
#include "support/gauge_driver.h"

namespace {

TEST(CommaLocale, ReadoutsKeepTheirDecimalPoint) {
  CommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale on this machine";
  {
    GaugeDriver brindel("brindel.gau", "brindel");
    ASSERT_TRUE(brindel.ready());
    brindel.set(791, 50);
    brindel.set(638, 10);
    brindel.set(657, 10);
    brindel.update(2);
    EXPECT_EQ(brindel.text_at(273, 110), "2.50");
  }
  {
    GaugeDriver tessory("tessory.gau", "tessory");
    ASSERT_TRUE(tessory.ready());
    ASSERT_TRUE(tessory.click(30, 17));
    tessory.update(9);
    EXPECT_EQ(tessory.text_at(1, 12), "    0.50");
  }
}

TEST(CommaLocale, DecimalPointsOfAnySpellingBecomePoints) {
  const struct {
    const char* text;
    const char* normalised;
  } cases[] = {
      {" 15,2", " 15.2"},
      {"  3,14\t-0,50\n", "  3.14\t-0.50\n"},
      {"12\xD9\xAB"
       "5",
       "12.5"},  // a two-byte decimal point
      {" 1234", " 1234"},
      {"  nan\t -inf", "  nan\t -inf"},
  };
  for (const auto& c : cases) {
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.text);
    normalise_decimal_point(text);
    EXPECT_STREQ(text, c.normalised) << c.text;
  }
}

}  // namespace
