#include "services/qz_core/htime/pulse_clock.h"

#include <gtest/gtest.h>

namespace qz::htime {
namespace {

constexpr std::uint32_t kFirstSecond = 1'700'000'000;

// A timing receiver: each pulse is followed by the sentence for its second.
struct Receiver {
  std::optional<SYNC_PPS_INFO_STRUCT> pulse(int seconds_later = 1) {
    local_time += interval * seconds_later;
    second += seconds_later;
    const auto record = clock.htime_pps_handle(local_time);
    sentence_time = second;
    return record;
  }

  // The number of the pulse that gave a record, or 0.
  int pulses_until_record() {
    for (int count = 1; count <= 30; ++count) {
      if (pulse()) return count;
    }
    return 0;
  }

  double interval = 1;
  double local_time = 100;
  std::uint32_t second = kFirstSecond;
  SentenceTime sentence_time = 0;
  PulseClock clock{sentence_time};
};

TEST(PulseClock, LocksAtTheSecondPulseAndPublishesFromTheSeventh) {
  Receiver receiver;
  receiver.pulse();
  EXPECT_EQ(receiver.clock.pps_state(), PPS_LOCK_ING);
  receiver.pulse();
  EXPECT_EQ(receiver.clock.pps_state(), PPS_LOCKED);
  EXPECT_EQ(2 + receiver.pulses_until_record(), 7);

  for (const int gap : {1, 2, 1}) {
    const auto record = receiver.pulse(gap);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->syncState, SYNC_STABLED);
    EXPECT_EQ(record->unixtime, static_cast<std::int32_t>(receiver.second));
    EXPECT_EQ(record->ppsTimeLocal, receiver.local_time);
  }
}

TEST(PulseClock, RateFactorFollowsTheIntervalWithinLimits) {
  for (const auto& [interval, factor] : {std::pair{0.999, 1.001001}, {0.9978, 1.0}}) {
    Receiver receiver{.interval = interval};
    ASSERT_EQ(receiver.pulses_until_record(), 7);
    EXPECT_NEAR(receiver.pulse()->secondCoe, factor, 1e-6);
  }
  Receiver slow{.interval = 1.003};
  for (int i = 0; i < 20; ++i) {
    slow.pulse();
    EXPECT_NE(slow.clock.pps_state(), PPS_LOCKED);
  }
}

TEST(PulseClock, StrayEdgesLeaveTheReferenceAloneUntilThreeComeInARow) {
  Receiver receiver{.interval = 0.999};
  ASSERT_EQ(receiver.pulses_until_record(), 7);
  for (const double offset : {0.001, 0.0, -0.001, -1.0, 0.5}) {
    EXPECT_FALSE(receiver.clock.htime_pps_handle(receiver.local_time + offset));
    EXPECT_FALSE(receiver.clock.htime_pps_handle(receiver.local_time + offset));
    const auto record = receiver.pulse();
    ASSERT_TRUE(record) << offset;
    EXPECT_NEAR(record->secondCoe, 1.001001, 1e-6);
    EXPECT_EQ(record->unixtime, static_cast<std::int32_t>(receiver.second));
  }
  for (int i = 0; i < 3; ++i) receiver.clock.htime_pps_handle(receiver.local_time + 0.3);
  EXPECT_EQ(receiver.clock.pps_state(), PPS_UNLOCK);
  EXPECT_EQ(receiver.pulses_until_record(), 7);
}

TEST(PulseClock, ASentenceThatDisagreesRestartsTheCount) {
  Receiver receiver;
  for (int i = 0; i < 4; ++i) receiver.pulse();
  receiver.sentence_time = ++receiver.second;
  EXPECT_EQ(receiver.pulses_until_record(), 6);
  EXPECT_EQ(receiver.pulse()->unixtime, static_cast<std::int32_t>(kFirstSecond + 12));
}

TEST(PulseClock, AResetWithdrawsTheReferenceOnce) {
  Receiver receiver;
  ASSERT_EQ(receiver.pulses_until_record(), 7);
  receiver.clock.htime_sync_reset();
  const auto record = receiver.pulse();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->syncState, SYNC_TIME_SYNC);
  EXPECT_EQ(receiver.pulses_until_record(), 6);
}

}  // namespace
}  // namespace qz::htime
