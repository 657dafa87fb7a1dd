#include "services/qz_ux/machine/start_hold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "services/qz_ux/common/device_state.h"

namespace qz::ux {
namespace {

// One order of events, in steps separated by spaces:
//   A, a     the navigation service asks for the change: permitted, refused
//   D        it reports the change complete
//   u, s     the time service's reference: unsettled, stable
//   S        the app asks for a start, which then waits
//   W        the app's stop withdraws the waiting start
//   holdN    N seconds of ticks of the ready state, in each of which the start waits
//   go       the next tick lets the start out
struct Order {
  const char* name;
  const char* steps;
};

constexpr Order kOrders[] = {
    {"the start waits for the change and for the reset reference",
     "A S hold1 D hold1 s hold1 u hold2 s go"},
    {"a change that completed before the start leaves nothing to wait for", "A D u s S go"},
    {"a reference unsettled before the completion counts", "A u S hold1 D hold1 s go"},
    {"no change begins while a start waits", "S a go"},
    {"nor after a change that completed", "A D u s S a go"},
    {"a lost answer: the change is asked again and completes while the start waits",
     "A S hold3 A hold1 D u hold5 s go"},
    {"the answer lost again: one more request only, and the start goes out at its bound",
     "A S hold3 A hold3 a hold3 a hold3.95 go"},
    {"a change asked again just before the start has its whole time", "A hold9 A S hold9.95 go"},
    {"a withdrawn start leaves the next one its own request",
     "A S hold3 A W S hold3 A hold1 D s u s go"},
    {"the settling is bounded", "A S hold1 D u hold14.95 go"},
};

class Replay {
 public:
  void run(const std::string& steps) {
    std::istringstream in(steps);
    for (std::string step; in >> step;) {
      SCOPED_TRACE(step + " at " + std::to_string(now_.count()) + " ms");
      take(step);
    }
  }

 private:
  void take(const std::string& step) {
    if (step == "A" || step == "a") {
      EXPECT_EQ(hold_.permit(waiting_), step == "A");
    } else if (step == "D") {
      hold_.complete(now_);
    } else if (step == "u" || step == "s") {
      hold_.take_reference(step == "s" ? SYNC_STABLED : SYNC_TIME_SYNC);
    } else if (step == "S") {
      waiting_ = true;
    } else if (step == "W") {
      waiting_ = false;
      hold_.start_ended();
    } else if (step.starts_with("hold")) {
      const auto ticks = std::lround(std::stod(step.substr(4)) * kTicksPerSecond);
      for (long tick = 0; tick < ticks; ++tick) ASSERT_TRUE(tick_holds()) << "tick " << tick;
    } else if (step == "go") {
      ASSERT_FALSE(tick_holds());
      waiting_ = false;
      hold_.start_ended();
    } else {
      FAIL() << "unknown step";
    }
  }

  bool tick_holds() {
    now_ += kTick;
    return hold_.holds(now_);
  }

  StartHold hold_;
  std::chrono::milliseconds now_{1'000'000};
  bool waiting_ = false;
};

TEST(StartHold, EveryOrderOfRequestsStartsAndTimes) {
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    Replay().run(order.steps);
  }
}

}  // namespace
}  // namespace qz::ux
