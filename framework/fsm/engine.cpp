#include "framework/fsm/engine.h"

#include <utility>

#include "framework/fsm/internal.h"

namespace qz::fsm {
namespace {

void Initialize_Statechart_Object(Engine& engine, const ChartDefinition& definition,
                                  void* user_data) {
  CHART_REQUIRE(definition.states.data() != nullptr, "NULL state table");
  CHART_REQUIRE(definition.states.size() >= 2, "Illegal state count for %s", definition.name);
  CHART_REQUIRE(definition.states[0].kind == StateKind::kInitial,
                "First state is not an initial state for %s", definition.name);
  engine = Engine{.user_data = user_data, .definition = definition};
}

void Initialize_Debug_Control(Engine& engine) {
  engine.trace_name = engine.definition.name;
  engine.trace_level = kTraceNothing;
  engine.hook = nullptr;
  engine.event_namer = nullptr;
}

void report_recursion(const Engine& engine, EventId event) {
  QZ_LOG_ERROR(
      "Illegal recursive call to qz_platform_fsm_process() for %s while processing %s (%d)",
      engine.trace_name, Get_Valid_Event_Name(engine, engine.event), engine.event);
  QZ_LOG_ERROR("%s will ignore recursive delivery of %s (%d)", engine.trace_name,
               Get_Valid_Event_Name(engine, event), event);
}

void discard_event(Engine& engine) {
  if (engine.hook) engine.hook(engine);
  if (engine.trace_level < kTraceEverything) return;
  QZ_LOG_INFO("%s discarded event %s (%d) in state %s", engine.trace_name,
              Get_Valid_Event_Name(engine, engine.event), engine.event,
              Chart_Get_State_Name(engine, engine.current_state));
}

}  // namespace

Engine& qz_platform_fsm_start(Engine& engine, const ChartDefinition& definition, void* user_data) {
  Chart_Init(engine, definition, user_data);
  Chart_Begin(engine);
  return engine;
}

bool qz_platform_fsm_process(Engine& engine, EventId event, std::uint64_t value) {
  CHART_REQUIRE(event >= 0, "Illegal event value");
  if (engine.context_saved) {
    QZ_LOG_WARN("Event delivery to %s invalidates previously saved context", engine.trace_name);
  }
  if (engine.delivering) {
    report_recursion(engine, event);
    return false;
  }
  engine.delivering = true;
  Update_Dbg_Trace_Level(engine);
  engine.event = event;
  engine.event_value = value;
  engine.start_state = engine.current_state;
  const bool accepted = Build_Transition_Chain(engine, event);
  if (accepted) {
    Take_Transitions(engine);
  } else {
    discard_event(engine);
  }
  engine.delivering = false;
  return accepted;
}

void Chart_Init(Engine& engine, const ChartDefinition& definition, void* user_data) {
  Initialize_Statechart_Object(engine, definition, user_data);
  Initialize_Debug_Control(engine);
  for (StateId id = 0; has_state(definition, id); ++id) {
    if (!is_history(definition.states[id].kind)) continue;
    const Transition& transition = history_transition(engine, id);
    *transition.history = transition.target;
  }
}

void Chart_Begin(Engine& engine) {
  CHART_REQUIRE(engine.current_state == 0 && engine.start_state == 0,
                "Illegal attempt call to Chart_Begin() for an active statechar");
  Update_Dbg_Trace_Level(engine);
  if (engine.trace_level >= kTraceTransitions) QZ_LOG_INFO("%s starting", engine.trace_name);
  CHART_REQUIRE(Build_Transition_Chain(engine, kNoEvent), "(%s) No path through initial transition",
                engine.definition.name);
  engine.delivering = true;
  Take_Transitions(engine);
  engine.delivering = false;
}

bool Chart_Is_In_State(const Engine& engine, StateId state) {
  return has_state(engine.definition, state) &&
         (state == engine.current_state ||
          chart_Is_Ancestor_State(engine, engine.current_state, state));
}

const char* Chart_Get_State_Name(const Engine& engine, StateId state) {
  return chart_Get_State_Name_From_Defn(engine.definition, state);
}

DeliveryHook Chart_Set_Callback(Engine& engine, DeliveryHook hook) {
  return std::exchange(engine.hook, hook);
}

DeliveryHook Chart_Get_Callback(const Engine& engine) { return engine.hook; }

void Chart_Control_Debug(Engine& engine) { Initialize_Debug_Control(engine); }

}  // namespace qz::fsm
