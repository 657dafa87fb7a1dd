#include "framework/fsm/internal.h"
#include "messages/events.h"

namespace qz::fsm {
namespace {

constexpr std::uint32_t kHighestDebugSwitch = 14;

const char* event_name(const Engine& engine, EventId event) {
  return engine.event_namer ? engine.event_namer(event) : Chart_Get_Event_Name(event);
}

}  // namespace

const char* chart_Get_State_Name_From_Defn(const ChartDefinition& definition, StateId state) {
  const bool named = state >= 0 && static_cast<std::size_t>(state) < definition.state_names.size();
  return named ? definition.state_names[state] : "unknown";
}

const char* Get_Valid_Event_Name(const Engine& engine, EventId event) {
  if (const char* name = event_name(engine, event)) return name;
  QZ_LOG_ERROR("NULL event name provided for chart %s, event %d", engine.trace_name, event);
  return "UNKNOWN";
}

void Output_Trace_For_Guard(const Engine& engine, const Transition& transition, bool result) {
  if (engine.trace_level < kTraceGuards) return;
  const char* outcome = result ? "TRUE" : "FALSE";
  const char* state = Chart_Get_State_Name(engine, engine.current_state);
  if (const char* event = event_name(engine, engine.event); event && *event) {
    QZ_LOG_INFO("%s guard %s returned %s for event %s while in state %s", engine.trace_name,
                transition.guard_name, outcome, event, state);
  } else {
    QZ_LOG_INFO("%s guard %s returned %s for event %d while in state %s", engine.trace_name,
                transition.guard_name, outcome, engine.event, state);
  }
}

void Trace_Action(const Engine& engine, const char* name) {
  if (engine.trace_level >= kTraceEverything) QZ_LOG_INFO("Executing action '%s'", name);
}

void Update_Dbg_Trace_Level(Engine& engine) {
  if (engine.debug_switch >= 1 && engine.debug_switch <= kHighestDebugSwitch) {
    engine.trace_level = kTraceEverything;
  }
}

}  // namespace qz::fsm
