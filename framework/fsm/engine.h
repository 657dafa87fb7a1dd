// Runs a chart. An engine belongs to one thread and allocates nothing. A malformed chart or a
// misuse of these functions is logged and aborts the process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/fsm/chart.h"

namespace qz::fsm {

inline constexpr std::size_t kMaxChainLength = 4;
inline constexpr std::size_t kMaxNesting = 4;

// Called before the transitions of a delivery are taken, and when an event is discarded.
using DeliveryHook = void (*)(Engine&);
using EventNamer = const char* (*)(EventId);

struct Engine {
  // For guards and actions: the delivery in progress and the owner's data.
  EventId event = kNoEvent;
  std::uint64_t event_value = 0;
  void* user_data = nullptr;
  StateId current_state = 0;
  StateId start_state = 0;

  // A value from 1 to 14 switches on all trace lines.
  std::uint32_t debug_switch = 0;
  std::uint8_t trace_level = 1;
  const char* trace_name = "";
  // Without one, events are named as the bus names them.
  EventNamer event_namer = nullptr;

  // The rest is the engine's own.
  struct Link {
    const Transition* transition = nullptr;
    StateId target = kNoState;
  };
  ChartDefinition definition;
  DeliveryHook hook = nullptr;
  std::array<Link, kMaxChainLength> chain;
  std::uint8_t chain_length = 0;
  bool context_saved = false;
  bool delivering = false;
};

// Chart_Init, then Chart_Begin.
Engine& qz_platform_fsm_start(Engine& engine, const ChartDefinition& definition, void* user_data);

// Delivers one event, which must not be negative. False when no transition accepts it, and when it
// comes from one of this engine's own actions: the event is then lost.
bool qz_platform_fsm_process(Engine& engine, EventId event, std::uint64_t value);

// Resets the engine and the chart's history variables.
void Chart_Init(Engine& engine, const ChartDefinition& definition, void* user_data);

// Takes the initial transition.
void Chart_Begin(Engine& engine);

// True for the current state and its ancestors.
bool Chart_Is_In_State(const Engine& engine, StateId state);

const char* Chart_Get_State_Name(const Engine& engine, StateId state);

// The context is a revision word, the current state and one word per history variable. Both return
// the number of words used, in bytes, or 0 when the buffer is too short or holds no valid context.
std::size_t Chart_Save(Engine& engine, std::span<std::int16_t> context);
std::size_t Chart_Restore(Engine& engine, std::span<const std::int16_t> context,
                          const ChartDefinition& definition, void* user_data);

// Returns the previous hook.
DeliveryHook Chart_Set_Callback(Engine& engine, DeliveryHook hook);
DeliveryHook Chart_Get_Callback(const Engine& engine);

// Back to no trace lines, no hook and no event namer.
void Chart_Control_Debug(Engine& engine);

}  // namespace qz::fsm
