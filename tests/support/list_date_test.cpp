// isListDate: the four date orders, the forms of the tokens, the two-digit years and the
// calendar rules.
#include <gtest/gtest.h>

#include <ctime>

#include "support/files_bbs.h"

namespace {

// Runs isListDate over tables of tokens: one test asks only whether the result is non-zero, the
// next turns the returned time back into a local calendar day. The order number picks the layout:
// 0 is month-day-year, 1 day-month-year, 2 year-month-day, and 3 is year, month and day as six
// digits without separators. Zero means no date, for a null token too.
TEST(ListDateTest, TokensUnderEachOrder) {
  struct Case {
    const char* token;
    int order;
    bool date;
  };
  // The same text can change its verdict with the order: 01-31-95 is a day under 0, but under 1
  // and 2 the 31 would be the month. The 29 February rows fix the leap years: refused for 95,
  // accepted for 96, 80 and 00, as 00 is 2000.
  const Case cases[] = {
      {"01-31-95", 0, true},   {"01/31/95", 0, true},  {"01.31.95", 0, true},
      {"01-31/95", 0, true},  // the separators need not be alike
      {"01,31,95", 0, false},  {"01 31 95", 0, false}, {"01-31-9", 0, false},
      {"01-31-955", 0, false}, {"1-31-955", 0, true},  // after the third number: not examined
      {"0131-95x", 0, false},  {"ab-cd-ef", 0, false}, {"", 0, false},
      {"00-10-95", 0, false},  {"13-01-95", 0, false}, {"01-00-95", 0, false},
      {"01-32-95", 0, false},  {"12-31-99", 0, true},  {"04-30-95", 0, true},
      {"04-31-95", 0, false},  {"06-31-95", 0, false}, {"09-31-95", 0, false},
      {"11-31-95", 0, false},  {"07-31-95", 0, true},  {"08-31-95", 0, true},
      {"10-31-95", 0, true},   {"02-28-95", 0, true},  {"02-29-95", 0, false},
      {"02-29-96", 0, true},   {"02-29-00", 0, true},  {"02-30-96", 0, false},
      {"02-29-80", 0, true},   {"31-01-95", 1, true},  {"01-31-95", 1, false},
      {"29-02-96", 1, true},   {"29-02-95", 1, false}, {"95-01-31", 2, true},
      {"01-31-95", 2, false},  {"96/02/29", 2, true},  {"950131", 3, true},
      {"960229", 3, true},     {"950229", 3, false},   {"01-31-95", 3, false},
      {"95013", 3, false},     {"9501311", 3, false},  {"951301", 3, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isListDate(c.token, c.order) != 0, c.date)
        << "\"" << c.token << "\" under order " << c.order;
  }
}

// Years 80-99 are 1980-1999, 00-79 are 2000-2079; the time is that day's local midnight.
TEST(ListDateTest, CalendarDayOfTheDate) {
  struct Case {
    const char* token;
    int order;
    int year;
    int month;
    int day;
  };
  const Case cases[] = {
      {"01-31-95", 0, 1995, 1, 31}, {"01-01-80", 0, 1980, 1, 1},   {"12-31-79", 0, 2079, 12, 31},
      {"02-29-00", 0, 2000, 2, 29}, {"31-12-99", 1, 1999, 12, 31}, {"05-06-07", 2, 2005, 6, 7},
      {"070605", 3, 2007, 6, 5},
  };
  for (const Case& c : cases) {
    // A zero must stop the test here, or a refused token would be converted as the epoch and show
    // up as a wrong day.
    const time_t when = isListDate(c.token, c.order);
    ASSERT_NE(when, 0) << c.token;
    tm local{};
    ASSERT_NE(localtime_r(&when, &local), nullptr);
    // tm_year counts from 1900 and tm_mon from 0: 12-31-79 gives 179 and 11, hence 2079 and 12.
    EXPECT_EQ(local.tm_year + 1900, c.year) << c.token;
    EXPECT_EQ(local.tm_mon + 1, c.month) << c.token;
    EXPECT_EQ(local.tm_mday, c.day) << c.token;
    EXPECT_EQ(local.tm_min, 0) << c.token;
    EXPECT_EQ(local.tm_sec, 0) << c.token;
  }
}

TEST(ListDateTest, NoTokenIsNoDate) { EXPECT_EQ(isListDate(nullptr, 0), 0); }

}  // namespace
