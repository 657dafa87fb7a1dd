// The toolkit's levelled log and its time arithmetic on the GPS scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/inclino/navkit/log.h"

namespace {

using namespace qz::inclino;

// 1980-01-06 in seconds since 1970: 3657 days of 86400 s.
constexpr std::int64_t kGpsOrigin = 315964800;
constexpr std::int64_t kWeek = 604800;

// What each sink received, one entry per call, in the order of the calls.
struct Received {
  // The defaulted comparison below covers both fields, so comparing two lists checks the order of
  // the sinks as well as the texts.
  char sink;  // 's' standard output, 'f' file
  std::string text;
  bool operator==(const Received&) const = default;
};

// The sinks are plain functions with no context argument, so what they receive has to go into one
// shared list. It survives from test to test and must be cleared before a new expectation.
std::vector<Received>& received() {
  static std::vector<Received> list;
  return list;
}
void to_stdout(const char* text) { received().push_back({'s', text}); }
void to_file(const char* text) { received().push_back({'f', text}); }

// Joins the calls of one sink, so it shows what was written but not how it was split into calls or
// interleaved with the other sink.
std::string texts_of(char sink) {
  std::string out;
  for (const Received& r : received()) {
    if (r.sink == sink) out += r.text;
  }
  return out;
}

// A channel as the library finds it: defaults, with both sinks captured.
void fresh(int ch) {
  // Closing first drops the thresholds, time and flag that an earlier case left on the channel.
  navkit_log_close(ch);
  // A failed ASSERT in a helper leaves only the helper, so the calling test would go on with the
  // old list uncleared.
  ASSERT_EQ(navkit_log_open(ch, to_stdout, to_file), 0);
  received().clear();
}

// By default standard output takes levels 1 to 4 and the file 1 to 6. A higher number is less
// urgent, and a threshold of 0 silences even level 1.
TEST(NavkitLog, LevelsReachTheSinksUpToTheirThresholds) {
  enum Setup { kDefaults, kStdoutAt2, kFileAt1, kBothAt5, kBothAt0 };
  struct Case {
    Setup setup;
    int level;
    bool to_stdout, to_file;
  };
  // The single setters must leave the other sink alone: with standard output at 2, level 3 still
  // reaches the file, and with the file at 1, level 2 still reaches standard output.
  const Case cases[] = {
      {kDefaults, 1, true, true},   {kDefaults, 4, true, true},   {kDefaults, 5, false, true},
      {kDefaults, 6, false, true},  {kDefaults, 7, false, false}, {kStdoutAt2, 2, true, true},
      {kStdoutAt2, 3, false, true}, {kFileAt1, 1, true, true},    {kFileAt1, 2, true, false},
      {kBothAt5, 5, true, true},    {kBothAt5, 6, false, false},  {kBothAt0, 1, false, false},
  };
  for (const Case& c : cases) {
    fresh(1);
    switch (c.setup) {
      case kDefaults:
        break;
      case kStdoutAt2:
        ASSERT_EQ(navkit_log_set_level_stdout(1, 2), 0);
        break;
      case kFileAt1:
        ASSERT_EQ(navkit_log_set_level_file(1, 1), 0);
        break;
      case kBothAt5:
        ASSERT_EQ(navkit_log_set_level(1, 5), 0);
        break;
      case kBothAt0:
        ASSERT_EQ(navkit_log_set_level(1, 0), 0);
        break;
    }
    navkit_log_printf(1, c.level, "WARN[%s] level %d\r\n", "test", c.level);
    const std::string text = "WARN[test] level " + std::to_string(c.level) + "\r\n";
    EXPECT_EQ(texts_of('s'), c.to_stdout ? text : "") << c.setup << " level " << c.level;
    EXPECT_EQ(texts_of('f'), c.to_file ? text : "") << c.setup << " level " << c.level;
    // Standard output first.
    if (c.to_stdout && c.to_file) {
      EXPECT_EQ(received().front().sink, 's');
    }
  }

  // A channel number beyond the table changes nothing.
  EXPECT_EQ(navkit_log_set_level_stdout(3, 1), -1);
  EXPECT_EQ(navkit_log_set_level_file(3, 1), -1);
  // The combined setter reports a bad channel with -2, unlike the -1 of the single ones.
  EXPECT_EQ(navkit_log_set_level(3, 1), -2);
}

TEST(NavkitLog, StampsWithTheLogTimeAndCutsLongMessages) {
  fresh(2);
  navkit_log_set_time(2, 345600.12349);
  EXPECT_DOUBLE_EQ(navkit_log_get_time(2), 345600.12349);
  // The percent sign sits in an argument, not in the format. It must come out unchanged, which
  // fails if the finished message is used as a format again.
  navkit_log_printfp(2, 4, "INFO[%s] %s\r\n", "align", "file 100%d.bin");
  navkit_log_printf(2, 4, "plain\r\n");
  EXPECT_EQ(texts_of('s'), "[345600.123]INFO[align] file 100%d.bin\r\nplain\r\n");

  received().clear();
  // The stamp takes 12 characters and counts towards the limit, so 1011 of the 2000 x's remain in
  // the 1023 characters. Each of the two sinks gets the cut message in a single call.
  navkit_log_printfp(2, 4, "%s", std::string(2000, 'x').c_str());
  ASSERT_EQ(received().size(), 2u);
  EXPECT_EQ(received()[0].text.size(), 1023u);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(received()[0].text.rfind("[345600.123]xxx", 0), 0u);

  // Closing forgets sinks, thresholds and time: the next use opens with the defaults and the
  // built-in writer, which prints the text as it is.
  navkit_log_close(2);
  EXPECT_EQ(navkit_log_get_time(2), 0.0);
  received().clear();
  testing::internal::CaptureStdout();
  // Level 4 is just within the default threshold of standard output and level 5 just beyond it.
  // The stamp shows the time reset to zero, and the list must stay empty because the captured
  // sinks are gone.
  navkit_log_printfp(2, 4, "%s", "100%s done\r\n");
  navkit_log_printfp(2, 5, "hidden\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[0.000]100%s done\r\n");
  EXPECT_TRUE(received().empty());
}

TEST(NavkitLog, FatalMessagesRaiseTheFlagOnceEvenWhenNotWritten) {
  fresh(0);
  EXPECT_EQ(navkit_log_trigger_fatal(0), 0);
  navkit_log_printfp(0, 2, "ERROR[%s] not fatal\r\n", "test");
  EXPECT_EQ(navkit_log_trigger_fatal(0), 0);
  // With both thresholds at 0 nothing is written, yet the level 1 message must still raise the
  // flag.
  navkit_log_set_level(0, 0);
  received().clear();
  navkit_log_printfp(0, 1, "FATAL[%s] out of memory\r\n", "test");
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(navkit_log_trigger_fatal(0), 1);
  // Reading the flag clears it, so the second call returns 0.
  EXPECT_EQ(navkit_log_trigger_fatal(0), 0);
  // Each channel keeps its own flag.
  fresh(1);
  navkit_log_printf(1, 1, "FATAL[%s] x\r\n", "test");
  EXPECT_EQ(navkit_log_trigger_fatal(0), 0);
  EXPECT_EQ(navkit_log_trigger_fatal(1), 1);
  navkit_log_close(0);
}

// The time is taken to the nearest millisecond and tested against the period 1/rate. At 5 per
// second the period is 200 ms: 12.4 s is 62 periods and fires, 12.3 s is 61.5 and does not. At 1
// per second 12.0004 counts as 12.000 and fires, while 12.0006 counts as 12.001.
TEST(NavkitLog, TriggersOnWholeMultiplesOfThePeriodToTheMillisecond) {
  struct Case {
    double time, rate;
    int fires;
  };
  const Case cases[] = {
      {12.0004, 1, 1},     {12.0006, 1, 0}, {12.4, 1, 0},      {12.4, 5, 1},      {12.3, 5, 0},
      {12.1, 10, 1},       {12.05, 10, 0},  {0, 1, 1},         {345600.1, 10, 1}, {345600.1, 1, 0},
      {604799.9996, 1, 1}, {10000.5, 2, 1}, {123456.25, 4, 1}, {123456.25, 2, 0},
  };
  fresh(1);
  for (const Case& c : cases) {
    // The times jump back and forth on one channel, so the answer has to depend on the set time
    // and the rate alone, not on the previous trigger.
    navkit_log_set_time(1, c.time);
    EXPECT_EQ(navkit_log_trigger(1, c.rate), c.fires) << c.time << " at " << c.rate;
  }
}

// Each number and each line end is a sink call of its own, so a 2 x 3 matrix makes eight calls per
// sink. The file gets its whole matrix first, the reverse of the order for text messages.
TEST(NavkitLog, WritesAMatrixRowByRowToTheFileThenToStandardOutput) {
  fresh(1);
  // Column-major 2 x 3: rows (1 3 5) and (2 4 1.5e-07).
  const double A[6] = {1, 2, 3, 4, 5, 1.5e-7};
  // The last argument sets the number format: 3 gives fields ten characters wide here, and 1 gives
  // fields of eight below.
  EXPECT_EQ(navkit_log_mat(1, 4, A, 2, 3, 3), 0);
  const std::vector<std::string> one_sink = {"         1", "         3", "         5", "\r\n",
                                             "         2", "         4", "   1.5E-07", "\r\n"};
  std::vector<Received> expected;
  for (const char sink : {'f', 's'}) {
    for (const std::string& text : one_sink) expected.push_back({sink, text});
  }
  EXPECT_EQ(received(), expected);

  // Above the standard-output threshold only the file gets it; above both, nobody.
  received().clear();
  navkit_log_mat(1, 5, A, 1, 2, 1);
  EXPECT_EQ(texts_of('f'), "       1       2\r\n");
  EXPECT_EQ(texts_of('s'), "");
  received().clear();
  navkit_log_mat(1, 7, A, 2, 3, 3);
  EXPECT_TRUE(received().empty());
}

// A time is whole seconds plus a fraction kept in [0, 1), also when the result is negative. Adding
// -0.5 to 10.25 therefore borrows a second and gives 9 and 0.75.
TEST(NavkitTime, ArithmeticKeepsTheFractionInOneSecond) {
  struct Case {
    navkit_time_s t;
    double s;
    navkit_time_s sum;
  };
  const Case sums[] = {
      {{10, 0.75}, 0.5, {11, 0.25}}, {{10, 0.75}, -1.0, {9, 0.75}},
      {{10, 0.25}, -0.5, {9, 0.75}}, {{10, 0.5}, 86400.25, {86410, 0.75}},
      {{10, 0.0}, -10.0, {0, 0.0}},  {{10, 0.5}, 0.0, {10, 0.5}},
  };
  for (const Case& c : sums) {
    const navkit_time_s sum = navkit_time_add_sec(c.t, c.s);
    EXPECT_EQ(sum.time, c.sum.time) << c.t.time << "+" << c.t.sec << " + " << c.s;
    EXPECT_NEAR(sum.sec, c.sum.sec, 1e-12) << c.t.time << "+" << c.t.sec << " + " << c.s;
    // The in-place form has to give exactly the same bits of time as the returning form, hence no
    // tolerance.
    navkit_time_s in_place = c.t;
    navkit_time_add(&in_place, c.s);
    EXPECT_EQ(in_place.time, sum.time);
    EXPECT_EQ(in_place.sec, sum.sec);
  }

  // The fractions add up to 1.25, so one second is carried: 10 + 5 + 1 = 16.
  const navkit_time_s both = navkit_time_add_time({10, 0.75}, {5, 0.5});
  EXPECT_EQ(both.time, 16);
  EXPECT_DOUBLE_EQ(both.sec, 0.25);

  struct Difference {
    navkit_time_s a, b;
    double seconds;
    navkit_time_s out;
  };
  // The sign lies in the whole seconds only: -1.5 s is stored as -2 and 0.5.
  const Difference differences[] = {
      {{10, 0.25}, {8, 0.75}, 1.5, {1, 0.5}},
      {{8, 0.75}, {10, 0.25}, -1.5, {-2, 0.5}},
      {{kGpsOrigin + 5, 0.0}, {kGpsOrigin, 0.125}, 4.875, {4, 0.875}},
      {{7, 0.5}, {7, 0.5}, 0.0, {0, 0.0}},
  };
  for (const Difference& d : differences) {
    navkit_time_s out{};
    EXPECT_DOUBLE_EQ(navkit_time_minus_time(d.a, d.b, &out), d.seconds);
    // The split result is optional, and a null pointer just skips it.
    EXPECT_DOUBLE_EQ(navkit_time_minus_time(d.a, d.b, nullptr), d.seconds);
    EXPECT_EQ(out.time, d.out.time) << d.seconds;
    EXPECT_DOUBLE_EQ(out.sec, d.out.sec) << d.seconds;
    EXPECT_DOUBLE_EQ(navkit_time_diff_time(d.a, d.b), d.seconds);
    EXPECT_DOUBLE_EQ(navkit_time_diff(d.a, d.b), d.seconds);
  }
}

TEST(NavkitTime, CalendarEpochsCountDaysAndLeapYears) {
  struct Case {
    double ep[6];
    navkit_time_s t;
  };
  // Years outside 1970 to 2099 and months outside 1 to 12 give time zero. That is also the proper
  // answer for 1970-01-01, so a caller cannot tell the two apart by the result.
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0}, {0, 0}},
      {{1980, 1, 6, 0, 0, 0}, {kGpsOrigin, 0}},
      {{2023, 3, 1, 0, 0, 0}, {1677628800, 0}},
      {{2024, 2, 29, 12, 30, 15.25}, {1709209815, 0.25}},
      {{2024, 3, 1, 0, 0, 0}, {1709251200, 0}},  // after the leap day
      {{2099, 12, 31, 23, 59, 59.5}, {4102444799, 0.5}},
      {{2024.9, 3.7, 1, 0, 0, 0}, {1709251200, 0}},  // truncated to whole year and month
      {{2100, 1, 1, 0, 0, 0}, {0, 0}},
      {{1969, 12, 31, 23, 59, 59}, {0, 0}},
      {{2024, 0, 1, 0, 0, 0}, {0, 0}},
      {{2024, 13, 1, 0, 0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    const navkit_time_s t = navkit_epoch2time(c.ep);
    EXPECT_EQ(t.time, c.t.time) << c.ep[0] << "-" << c.ep[1] << "-" << c.ep[2];
    EXPECT_DOUBLE_EQ(t.sec, c.t.sec) << c.ep[0] << "-" << c.ep[1] << "-" << c.ep[2];
  }
}

TEST(NavkitTime, ConvertsToAndFromGpsWeekAndSecondsOfWeek) {
  struct Case {
    navkit_time_s t;
    int week;
    double sow;
  };
  // The last row worked through: 1709251200 less the origin is 1393286400 s, which is 2303 weeks
  // and 432000 s, five full days into the week.
  const Case cases[] = {
      {{kGpsOrigin, 0}, 0, 0},
      {{kGpsOrigin + kWeek * 2345 + 12, 0.5}, 2345, 12.5},
      {{kGpsOrigin + kWeek * 1024 - 1, 0.75}, 1023, 604799.75},  // no roll-over at 1024
      {{kGpsOrigin + kWeek * 1024, 0}, 1024, 0},
      {{1709251200, 0.25}, 2303, 432000.25},  // 2024-03-01, no leap seconds
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a week that is not written shows up.
    int week = -1;
    EXPECT_DOUBLE_EQ(navkit_time2gpst(c.t, &week), c.sow) << c.t.time;
    EXPECT_EQ(week, c.week) << c.t.time;
    EXPECT_DOUBLE_EQ(navkit_time2gpst(c.t, nullptr), c.sow);
    const navkit_time_s back = navkit_gpst2time(c.week, c.sow);
    EXPECT_EQ(back.time, c.t.time) << c.t.time;
    EXPECT_DOUBLE_EQ(back.sec, c.t.sec) << c.t.time;
  }

  // No time at all is week 0 and its fraction.
  int week = -1;
  EXPECT_DOUBLE_EQ(navkit_time2gpst({0, 0.25}, &week), 0.25);
  EXPECT_EQ(week, 0);
  // Before the origin the week truncates toward zero.
  EXPECT_DOUBLE_EQ(navkit_time2gpst({kGpsOrigin - 10, 0}, &week), -10.0);
  EXPECT_EQ(week, 0);

  // A seconds-of-week beyond a billion is taken as the week's start; a negative one reaches back.
  const navkit_time_s wild = navkit_gpst2time(2000, 2e9);
  EXPECT_EQ(wild.time, kGpsOrigin + kWeek * 2000);
  EXPECT_EQ(wild.sec, 0.0);
  EXPECT_EQ(navkit_gpst2time(2000, -2e9).time, kGpsOrigin + kWeek * 2000);
  // -1.25 s becomes two whole seconds back and a fraction of 0.75, keeping the fraction positive.
  const navkit_time_s back = navkit_gpst2time(2000, -1.25);
  EXPECT_EQ(back.time, kGpsOrigin + kWeek * 2000 - 2);
  EXPECT_DOUBLE_EQ(back.sec, 0.75);
}

}  // namespace
