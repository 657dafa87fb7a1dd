// The constant description of a hierarchical state machine. engine.h runs it.
#pragma once

#include <cstdint>
#include <span>

namespace qz::fsm {

struct Engine;

// A state's id is its index in the chart's state table.
using StateId = std::int16_t;
using EventId = std::int16_t;
using Guard = bool (*)(Engine&);
using Action = void (*)(Engine&);

inline constexpr StateId kNoState = -1;
// As a target: the action runs, but no state is left or entered.
inline constexpr StateId kInternal = -2;
// The parent of the outermost states.
inline constexpr StateId kTop = -3;

// Marks the transitions of initial and history pseudo-states.
inline constexpr EventId kNoEvent = -1;
// Marks the first transition of a composite state that has a final substate.
inline constexpr EventId kCompletion = -2;

enum class StateKind : std::int32_t {
  kComposite = 0,
  kDeepHistory = 1,
  kFinal = 2,
  kInitial = 3,
  kShallowHistory = 5,
  kSimple = 6,
};

struct Transition {
  EventId event = kNoEvent;
  Guard guard = nullptr;
  Action action = nullptr;
  StateId target = kInternal;
  // Set on the transition of a history pseudo-state. The variable then holds the target, and
  // `target` is only its default.
  StateId* history = nullptr;
  const char* guard_name = "";
  const char* action_name = "";
};

struct State {
  StateKind kind = StateKind::kSimple;
  // Guarded transitions are tried in order. The last unguarded one is taken when none of them is.
  std::span<const Transition> transitions;
  Action entry = nullptr;
  Action exit = nullptr;
  StateId parent = kTop;
  // Of a composite state: its initial and its history pseudo-state.
  StateId initial = kNoState;
  StateId history = kNoState;
  const char* entry_name = "";
  const char* exit_name = "";
};

struct ChartDefinition {
  // The first must be the chart's initial pseudo-state.
  std::span<const State> states;
  std::uint16_t history_count = 0;
  const char* name = "";
  // One per state, or none.
  std::span<const char* const> state_names;
};

}  // namespace qz::fsm
