// Finds the chain of transitions that an event sets off, then takes it. No action runs before the
// whole chain is known to end in a simple state.
#include "framework/fsm/internal.h"

namespace qz::fsm {
namespace {

bool Find_Enabled_Transition(Engine& engine, StateId state, EventId event);
bool Add_Links(Engine& engine, const Transition& transition);

StateId Get_Target_State(const Engine& engine, const Transition& transition) {
  const StateId target = transition.history ? *transition.history : transition.target;
  CHART_REQUIRE(target == kInternal || (target > 0 && has_state(engine.definition, target)),
                "(%s) Illegal target state: %d", engine.definition.name, target);
  return target;
}

bool Complete_Transition_Chain(Engine& engine, StateId target) {
  if (state_at(engine, target).kind == StateKind::kComposite) {
    target = state_at(engine, target).initial;
    CHART_REQUIRE(has_state(engine.definition, target), "(%s) Illegal initial state",
                  engine.definition.name);
    if (state_at(engine, target).kind != StateKind::kInitial &&
        !is_history(state_at(engine, target).kind)) {
      // No pseudo-state leads to this substate, so the link that was just added does.
      engine.chain[engine.chain_length - 1].target = target;
      return Complete_Transition_Chain(engine, target);
    }
  }
  return state_at(engine, target).kind == StateKind::kSimple ||
         Find_Enabled_Transition(engine, target, kNoEvent);
}

bool leave_final_state(Engine& engine, StateId final_state) {
  const char* chart = engine.definition.name;
  const StateId parent = state_at(engine, final_state).parent;
  CHART_REQUIRE(has_state(engine.definition, parent), "(%s) Illegal parent state: %d", chart,
                parent);
  const auto transitions = state_at(engine, parent).transitions;
  CHART_REQUIRE(!transitions.empty(), "(%s) No path out of a final state '%s' (%d)", chart,
                Chart_Get_State_Name(engine, final_state), final_state);
  CHART_REQUIRE(transitions[0].event == kCompletion,
                "(%s) Missing completion transition for state '%s' (%d)", chart,
                Chart_Get_State_Name(engine, parent), parent);
  return Add_Links(engine, transitions[0]);
}

// Appends the transition and all that follow from it. At a dead end the chain is left as it was.
bool Add_Links(Engine& engine, const Transition& transition) {
  const std::uint8_t length = engine.chain_length;
  CHART_REQUIRE(length < kMaxChainLength, "Maximum configured chain of transitions exceeded for %s",
                engine.definition.name);
  const StateId target = Get_Target_State(engine, transition);
  engine.chain[engine.chain_length++] = {&transition, target};
  if (target == kInternal) {
    CHART_REQUIRE(length == 0, "Internal transitions cannot be chained (%s)",
                  engine.definition.name);
    return true;
  }
  const bool complete = state_at(engine, target).kind == StateKind::kFinal
                            ? leave_final_state(engine, target)
                            : Complete_Transition_Chain(engine, target);
  if (!complete) engine.chain_length = length;
  return complete;
}

bool Find_Enabled_Transition(Engine& engine, StateId state, EventId event) {
  const Transition* unguarded = nullptr;
  for (const Transition& transition : state_at(engine, state).transitions) {
    if (event != kNoEvent && event != transition.event) continue;
    if (transition.guard == nullptr) {
      unguarded = &transition;
      continue;
    }
    const bool open = transition.guard(engine);
    Output_Trace_For_Guard(engine, transition, open);
    if (open && Add_Links(engine, transition)) return true;
  }
  return unguarded != nullptr && Add_Links(engine, *unguarded);
}

void trace_link(const Engine& engine, StateId target) {
  if (engine.trace_level < kTraceTransitions) return;
  const char* event = Get_Valid_Event_Name(engine, engine.event);
  if (target == kInternal) {
    QZ_LOG_INFO("%s handling internal transition in state %s due to event %s (%d)",
                engine.trace_name, Chart_Get_State_Name(engine, engine.current_state), event,
                engine.event);
  } else {
    QZ_LOG_INFO("%s transitioning into state %s due to event %s (%d)", engine.trace_name,
                Chart_Get_State_Name(engine, target), event, engine.event);
  }
}

}  // namespace

bool Build_Transition_Chain(Engine& engine, EventId event) {
  CHART_REQUIRE(event >= kNoEvent, "(%s) Illegal event: %d", engine.definition.name, event);
  engine.chain_length = 0;
  for (StateId id = engine.current_state; id != kTop; id = state_at(engine, id).parent) {
    if (Find_Enabled_Transition(engine, id, event)) return true;
  }
  return false;
}

void Take_Transitions(Engine& engine) {
  if (engine.hook) engine.hook(engine);
  StateId source = engine.current_state;
  for (const auto& [transition, target] : std::span(engine.chain).first(engine.chain_length)) {
    trace_link(engine, target);
    if (target == kInternal) {
      run_action(engine, transition->action, transition->action_name);
      continue;
    }
    const StateId ancestor = Get_LCA(engine, source, target);
    Execute_Exit_Actions(engine, source, ancestor);
    run_action(engine, transition->action, transition->action_name);
    Execute_Entry_Actions(engine, target, ancestor);
    source = target;
  }
  engine.current_state = source;
}

}  // namespace qz::fsm
