#include "framework/fsm/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qz::fsm {
namespace {

// Appends its letter to the journal that the engine's user data points at.
template <char Letter>
void note(Engine& engine) {
  *static_cast<std::string*>(engine.user_data) += Letter;
}

bool has_value(Engine& engine) { return engine.event_value != 0; }

void deliver_again(Engine& engine) {
  *static_cast<std::string*>(engine.user_data) += qz_platform_fsm_process(engine, 0, 0) ? 'y' : 'n';
}

// Off and On; On holds a history, A and the composite B (with C and D), and a final state.
// Entries are noted in capitals, exits in small letters, transition actions as digits.
enum : StateId { kStart, kOff, kOn, kHistory, kA, kB, kInitialB, kC, kD, kDone, kChoice };
enum : EventId { kPower, kNext, kSelf, kPick, kFinish, kPing, kDetour, kRecurse };

StateId remembered;

const Transition kFromStart[] = {{.target = kOff}};
const Transition kFromOff[] = {
    {.event = kPower, .target = kOn},
    {.event = kSelf, .action = note<'0'>, .target = kOff},
    {.event = kPick, .action = note<'1'>},
    {.event = kPick, .action = note<'2'>},
    {.event = kPick, .guard = has_value, .action = note<'3'>},
    {.event = kDetour, .guard = has_value, .action = note<'4'>, .target = kChoice},
    {.event = kDetour, .action = note<'5'>},
    {.event = kRecurse, .action = deliver_again}};
const Transition kFromOn[] = {{.event = kCompletion, .action = note<'6'>, .target = kOff},
                              {.event = kPower, .target = kOff},
                              {.event = kFinish, .target = kDone},
                              {.event = kPing, .action = note<'7'>}};
const Transition kFromHistory[] = {{.target = kA, .history = &remembered}};
const Transition kFromA[] = {{.event = kNext, .target = kB}};
const Transition kFromInitialB[] = {{.target = kC}};
const Transition kFromC[] = {{.event = kNext, .target = kD}};
const Transition kFromChoice[] = {{.guard = [](Engine&) { return false; }, .target = kOn}};

class ChartTest : public testing::Test {
 protected:
  void start(StateKind history) {
    states_[kHistory].kind = history;
    qz_platform_fsm_start(engine_, definition_, &journal_);
    EXPECT_EQ(std::exchange(journal_, ""), "F");
  }

  // The actions that the event ran.
  std::string deliver(EventId event, std::uint64_t value = 0) {
    qz_platform_fsm_process(engine_, event, value);
    return std::exchange(journal_, "");
  }

  void visit_d_and_switch_off() {
    EXPECT_EQ(deliver(kPower), "fNA");
    EXPECT_EQ(deliver(kNext), "aBC");
    EXPECT_EQ(deliver(kNext), "cD");
    EXPECT_EQ(deliver(kPower), "dbnF");
  }

  State states_[11] = {
      {StateKind::kInitial, kFromStart},
      {StateKind::kSimple, kFromOff, note<'F'>, note<'f'>},
      {StateKind::kComposite, kFromOn, note<'N'>, note<'n'>, kTop, kHistory, kHistory},
      {.transitions = kFromHistory, .parent = kOn},
      {StateKind::kSimple, kFromA, note<'A'>, note<'a'>, kOn},
      {StateKind::kComposite, {}, note<'B'>, note<'b'>, kOn, kInitialB},
      {.kind = StateKind::kInitial, .transitions = kFromInitialB, .parent = kB},
      {StateKind::kSimple, kFromC, note<'C'>, note<'c'>, kB},
      {StateKind::kSimple, {}, note<'D'>, note<'d'>, kB},
      {.kind = StateKind::kFinal, .parent = kOn},
      {StateKind::kInitial, kFromChoice}};
  ChartDefinition definition_{.states = states_, .history_count = 1, .name = "Test"};
  Engine engine_;
  std::string journal_;
};

TEST_F(ChartTest, PicksAmongAStatesTransitions) {
  start(StateKind::kDeepHistory);
  EXPECT_EQ(deliver(kSelf), "f0F");
  EXPECT_EQ(deliver(kPick, 1), "3") << "an open guard wins over earlier unguarded transitions";
  EXPECT_EQ(deliver(kPick), "2") << "the last unguarded transition wins";
  EXPECT_EQ(deliver(kDetour, 1), "5") << "a chain that leads nowhere is dropped as a whole";
  EXPECT_EQ(deliver(kRecurse), "n");

  Chart_Set_Callback(engine_, note<'!'>);
  EXPECT_FALSE(qz_platform_fsm_process(engine_, kNext, 0));
  EXPECT_EQ(journal_, "!");
  EXPECT_EQ(engine_.current_state, kOff);
}

TEST_F(ChartTest, DeepHistoryReturnsToTheInnermostStateUntilTheFinalOneIsReached) {
  start(StateKind::kDeepHistory);
  visit_d_and_switch_off();
  EXPECT_EQ(deliver(kPower), "fNBD");
  EXPECT_EQ(deliver(kPing), "7");
  EXPECT_TRUE(Chart_Is_In_State(engine_, kD) && Chart_Is_In_State(engine_, kOn));
  EXPECT_FALSE(Chart_Is_In_State(engine_, kA) || Chart_Is_In_State(engine_, kTop));
  EXPECT_EQ(deliver(kFinish), "dbn6F");
  EXPECT_EQ(deliver(kPower), "fNA");
}

TEST_F(ChartTest, ShallowHistoryReturnsToTheOuterStateOnly) {
  start(StateKind::kShallowHistory);
  visit_d_and_switch_off();
  EXPECT_EQ(deliver(kPower), "fNBC");
}

TEST_F(ChartTest, ContextCarriesStateAndHistory) {
  start(StateKind::kDeepHistory);
  visit_d_and_switch_off();
  using Context = std::array<std::int16_t, 3>;
  Context context{};
  EXPECT_EQ(Chart_Save(engine_, std::span(context).first(2)), 0u);
  ASSERT_EQ(Chart_Save(engine_, context), 6u);
  EXPECT_EQ(context, (Context{2, kOff, kD}));

  for (const Context& bad : {Context{1, kOff, kD}, Context{2, 11, kD}, Context{2, kOff, -1}}) {
    EXPECT_EQ(Chart_Restore(engine_, bad, definition_, &journal_), 0u);
  }
  ASSERT_EQ(Chart_Restore(engine_, context, definition_, &journal_), 6u);
  EXPECT_EQ(deliver(kPower), "fNBD");
}

TEST_F(ChartTest, MisuseEndsTheProcess) {
  EXPECT_DEATH(Chart_Init(engine_, {.states = std::span(states_).first(1)}, nullptr), "");
  EXPECT_DEATH(Chart_Init(engine_, {.states = std::span(states_).subspan(1)}, nullptr), "");
  start(StateKind::kDeepHistory);
  EXPECT_DEATH(Chart_Begin(engine_), "");
  EXPECT_DEATH(deliver(-1), "");
}

}  // namespace
}  // namespace qz::fsm
