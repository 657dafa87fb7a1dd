// Leaving and entering nested states, and what their history remembers of it.
#include "framework/fsm/internal.h"

namespace qz::fsm {
namespace {

struct History {
  StateKind kind = StateKind::kSimple;
  const Transition* transition = nullptr;

  void record(StateId state) const { *transition->history = state; }
  void reset() const { record(transition->target); }
};

// The history of the state's parent. It has no transition when the parent keeps none.
History history_around(const Engine& engine, const State& state) {
  if (state.parent == kTop) return {};
  const StateId id = state_at(engine, state.parent).history;
  if (id == kNoState) return {};
  const Transition& transition = history_transition(engine, id);
  return {state_at(engine, id).kind, &transition};
}

// Follows a state being left (for a deep history) or entered (for a shallow one).
void update_history(const Engine& engine, const State& state, StateKind follower, StateId value) {
  const History history = history_around(engine, state);
  if (history.transition == nullptr) return;
  if (state.kind == StateKind::kFinal) {
    history.reset();
  } else if (history.kind == follower &&
             (state.kind == StateKind::kSimple || state.kind == StateKind::kComposite)) {
    history.record(value);
  }
}

}  // namespace

const State& state_at(const Engine& engine, StateId id) {
  CHART_REQUIRE(has_state(engine.definition, id), "(%s) State out of range: %d",
                engine.definition.name, id);
  return engine.definition.states[id];
}

const Transition& history_transition(const Engine& engine, StateId history_state) {
  const State& state = state_at(engine, history_state);
  CHART_REQUIRE(
      is_history(state.kind) && !state.transitions.empty() && state.transitions[0].history,
      "(%s) Illegal history state type for %s (%d)", engine.definition.name,
      Chart_Get_State_Name(engine, history_state), history_state);
  return state.transitions[0];
}

bool chart_Is_Ancestor_State(const Engine& engine, StateId state, StateId ancestor) {
  while (state != kTop) {
    state = state_at(engine, state).parent;
    if (state == ancestor) return true;
  }
  return ancestor == kTop;
}

StateId Get_LCA(const Engine& engine, StateId a, StateId b) {
  // A transition to itself leaves the state and enters it again.
  if (a == b) return state_at(engine, a).parent;
  while (b != a && !chart_Is_Ancestor_State(engine, a, b)) b = state_at(engine, b).parent;
  return b;
}

void Execute_Exit_Actions(Engine& engine, StateId source, StateId ancestor) {
  for (StateId id = source; id != ancestor; id = state_at(engine, id).parent) {
    CHART_REQUIRE(id != kTop, "(%s) Reached top of statechart without encountering LCA '%s' (%d)",
                  engine.definition.name, Chart_Get_State_Name(engine, ancestor), ancestor);
    const State& state = state_at(engine, id);
    // Coming up from a pseudo-state or a final state, the current state lies elsewhere.
    const bool holds_current = source == engine.current_state;
    if (holds_current || state.kind == StateKind::kFinal) {
      update_history(engine, state, StateKind::kDeepHistory, engine.current_state);
    }
    run_action(engine, state.exit, state.exit_name);
  }
}

void Execute_Entry_Actions(Engine& engine, StateId target, StateId ancestor) {
  std::array<StateId, kMaxNesting> path{};
  std::size_t depth = 0;
  for (StateId id = target; id != ancestor; id = state_at(engine, id).parent) {
    CHART_REQUIRE(depth < path.size(), "(%s) Maximum nesting level exceeded by state '%s' (%d)",
                  engine.definition.name, Chart_Get_State_Name(engine, target), target);
    path[depth++] = id;
  }
  while (depth > 0) {
    const StateId id = path[--depth];
    const State& state = state_at(engine, id);
    run_action(engine, state.entry, state.entry_name);
    update_history(engine, state, StateKind::kShallowHistory, id);
  }
}

}  // namespace qz::fsm
