// What the engine's source files share.
#pragma once

#include "framework/fsm/engine.h"
#include "framework/log/log.h"

#define CHART_REQUIRE(condition, ...) \
  do {                                \
    if (!(condition)) {               \
      QZ_LOG_ERROR(__VA_ARGS__);      \
      ::qz::qz_fatal_assert();        \
    }                                 \
  } while (false)

namespace qz::fsm {

inline constexpr std::uint8_t kTraceNothing = 1;
inline constexpr std::uint8_t kTraceTransitions = 3;
inline constexpr std::uint8_t kTraceGuards = 4;
inline constexpr std::uint8_t kTraceEverything = 5;

inline bool is_history(StateKind kind) {
  return kind == StateKind::kDeepHistory || kind == StateKind::kShallowHistory;
}

inline bool has_state(const ChartDefinition& definition, StateId id) {
  return id >= 0 && static_cast<std::size_t>(id) < definition.states.size();
}

// hierarchy.cpp
const State& state_at(const Engine& engine, StateId id);
const Transition& history_transition(const Engine& engine, StateId history_state);
bool chart_Is_Ancestor_State(const Engine& engine, StateId state, StateId ancestor);
StateId Get_LCA(const Engine& engine, StateId a, StateId b);
void Execute_Exit_Actions(Engine& engine, StateId source, StateId ancestor);
void Execute_Entry_Actions(Engine& engine, StateId target, StateId ancestor);

// transitions.cpp
bool Build_Transition_Chain(Engine& engine, EventId event);
void Take_Transitions(Engine& engine);

// trace.cpp
const char* chart_Get_State_Name_From_Defn(const ChartDefinition& definition, StateId state);
const char* Get_Valid_Event_Name(const Engine& engine, EventId event);
void Output_Trace_For_Guard(const Engine& engine, const Transition& transition, bool result);
void Trace_Action(const Engine& engine, const char* name);
void Update_Dbg_Trace_Level(Engine& engine);

inline void run_action(Engine& engine, Action action, const char* name) {
  if (action == nullptr) return;
  Trace_Action(engine, name);
  action(engine);
}

}  // namespace qz::fsm
