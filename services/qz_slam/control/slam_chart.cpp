/*
 * Runs a project's start, stop and shutdown as a table-driven state machine, ticked by one thread
 * and given commands by another. A submitted command stays in `command_` until a tick finds a
 * transition for it; the action calls the host and keeps the result in `succeeded_`. The next tick
 * turns that result into the ready, recording or error state and frees the slot. Commands taken
 * meanwhile wait in two follow flags, which move into the slot when it is freed. Writes to the
 * slot, the flags and the abort source are made under the mutex.
 */
#include "services/qz_slam/control/slam_chart.h"

#include <utility>

#include "framework/log/log.h"

namespace qz::laser {
namespace {

using fsm::Engine;

// Indexed by LaserCommand, so the order must be that of the enum.
constexpr const char* laser_cmd_table[] = {"LASER_CMD_IDLE", "LASER_CMD_START", "LASER_CMD_STOP",
                                           "LASER_CMD_SHUTDOWN"};

// The one event the chart gets: commands are not events, the guards look them up in `command_` on
// a tick.
constexpr fsm::EventId kTick = 20001;

// Each value is also a row of Slam_Chart_Table, whose order must follow this one.
enum : fsm::StateId {
  LASER_STATE_I0,
  LASER_STATE_INIT,
  LASER_STATE_READY,
  LASER_STATE_STARTING,
  LASER_STATE_START,
  LASER_STATE_STOPING,
  LASER_STATE_ERROR,
};

SlamChart& chart(Engine& engine) { return *static_cast<SlamChart*>(engine.user_data); }

}  // namespace

struct ChartActions {
  static bool Is_Laser_Status_Ready(Engine& e) { return chart(e).host_.lidar_synchronised(); }
  static bool Is_Laser_Start_Cmd(Engine& e) { return chart(e).command_ == LASER_CMD_START; }
  static bool Is_Laser_Stop_Cmd(Engine& e) { return chart(e).command_ == LASER_CMD_STOP; }
  static bool Is_Laser_Shutdown(Engine& e) { return chart(e).command_ == LASER_CMD_SHUTDOWN; }
  // The result of the last host call, a start or a stop alike, which is why the stop guards below
  // are aliases.
  static bool Is_Laser_Start_Ok(Engine& e) { return chart(e).succeeded_; }
  static bool Is_Laser_Start_Err(Engine& e) { return !chart(e).succeeded_; }
  static constexpr fsm::Guard Is_Laser_Shutdown_Cmd = Is_Laser_Shutdown;
  static constexpr fsm::Guard Is_Laser_Stop_Ok = Is_Laser_Start_Ok;
  static constexpr fsm::Guard Is_Laser_Stop_Err = Is_Laser_Start_Err;

  // A start that came early waits for the ready state, and so does a shutdown: the start-up has
  // switched the lidar on.
  static void Laser_Init_Entry(Engine& e) {
    chart(e).status_ = ProcessStatus::kInitialising;
    // The entry runs once. A stop that comes later in this state stays pending until the ready
    // state drops it.
    if (Is_Laser_Stop_Cmd(e)) Laser_Set_Idle(e);
  }

  static void Laser_Init_To_Ready_Action(Engine& e) {
    chart(e).host_.announce_ready();
    chart(e).status_ = ProcessStatus::kReady;
    QZ_LOG_INFO("laser init success");
  }

  // The mutex is held inside begin_command and end_command but not over the host call, so `submit`
  // can still take a shutdown while laser_start waits, and abort it through the token.
  static void Laser_Start_Action(Engine& e) {
    SlamChart& self = chart(e);
    self.succeeded_ = self.host_.laser_start(self.begin_command());
    self.end_command();
  }

  static void Laser_Stop_Action(Engine& e) {
    SlamChart& self = chart(e);
    // The token is left unused: a stop is carried through even with a shutdown behind it.
    self.begin_command();
    self.succeeded_ = self.host_.laser_stop();
    self.end_command();
  }

  static void Laser_Shutdown_Action(Engine& e) {
    // Off before the stop, which can take seconds the power may not last.
    chart(e).host_.switch_lidar_off();
    Laser_Stop_Action(e);
  }

  static void Laser_Ready_To_Start_Action(Engine& e) { settle(e, ProcessStatus::kRecording); }
  static void Laser_Start_To_Ready_Action(Engine& e) { settle(e, ProcessStatus::kReady); }

  static void Laser_Ready_To_Error_Action(Engine& e) {
    QZ_LOG_ERROR("laser_status = LASER_STATUS_ERROR");
    settle(e, ProcessStatus::kError);
  }
  static constexpr fsm::Action Laser_Start_To_Error_Action = Laser_Ready_To_Error_Action;

  // For the states without a running project: there is nothing to stop, and the status stays as it
  // is.
  static void Laser_Shutdown(Engine& e) {
    chart(e).host_.switch_lidar_off();
    Laser_Set_Idle(e);
    QZ_LOG_INFO("#action-power# laser shutdown");
  }

  // Left pending, it would block every later command.
  static void Laser_Drop_Cmd(Engine& e) {
    QZ_LOG_WARN("cmd dropped: laser_cmd = %s", laser_cmd_table[chart(e).command_]);
    Laser_Set_Idle(e);
  }

  // A command that came while another was pending is pending now. A shutdown ends a running
  // project too, so it stands for a stop as well.
  static void Laser_Set_Idle(Engine& e) {
    SlamChart& self = chart(e);
    const std::lock_guard lock(self.mutex_);
    // Both flags are cleared even when the shutdown wins the slot. A stop flag left set would come
    // up afterwards as a stop of its own.
    const bool stop = std::exchange(self.stop_follows_, false);
    self.command_ = std::exchange(self.shutdown_follows_, false) ? LASER_CMD_SHUTDOWN
                    : stop                                       ? LASER_CMD_STOP
                                                                 : LASER_CMD_IDLE;
  }

  // The status changes before the slot is freed, so a thread that finds the slot empty also finds
  // the status that goes with it.
  static void settle(Engine& e, ProcessStatus status) {
    chart(e).status_ = status;
    Laser_Set_Idle(e);
  }
};

namespace {

using A = ChartActions;

// Has no event: laser_fsm_process sends no tick in this state.
constexpr fsm::Transition LASER_STATE_I0_Transitions[] = {{.target = LASER_STATE_INIT}};
constexpr fsm::Transition LASER_STATE_INIT_Transitions[] = {
    {kTick, A::Is_Laser_Status_Ready, A::Laser_Init_To_Ready_Action, LASER_STATE_READY}};
constexpr fsm::Transition LASER_STATE_READY_Transitions[] = {
    {kTick, A::Is_Laser_Start_Cmd, A::Laser_Start_Action, LASER_STATE_STARTING},
    {kTick, A::Is_Laser_Shutdown, A::Laser_Shutdown, LASER_STATE_READY},
    {kTick, A::Is_Laser_Stop_Cmd, A::Laser_Drop_Cmd, LASER_STATE_READY}};
// The host's start has already returned here. One tick runs laser_start, the next finds
// `succeeded_` true, sets kRecording and frees the slot; until then a second start is refused as
// busy.
constexpr fsm::Transition LASER_STATE_STARTING_Transitions[] = {
    {kTick, A::Is_Laser_Start_Ok, A::Laser_Ready_To_Start_Action, LASER_STATE_START},
    {kTick, A::Is_Laser_Start_Err, A::Laser_Ready_To_Error_Action, LASER_STATE_ERROR}};
// A shutdown passes through the stopping state like a stop, and the same settling frees its slot,
// so Laser_Shutdown does not run for it.
constexpr fsm::Transition LASER_STATE_START_Transitions[] = {
    {kTick, A::Is_Laser_Stop_Cmd, A::Laser_Stop_Action, LASER_STATE_STOPING},
    {kTick, A::Is_Laser_Shutdown_Cmd, A::Laser_Shutdown_Action, LASER_STATE_STOPING},
    {kTick, A::Is_Laser_Start_Cmd, A::Laser_Drop_Cmd, LASER_STATE_START}};
constexpr fsm::Transition LASER_STATE_STOPING_Transitions[] = {
    {kTick, A::Is_Laser_Stop_Ok, A::Laser_Start_To_Ready_Action, LASER_STATE_READY},
    {kTick, A::Is_Laser_Stop_Err, A::Laser_Start_To_Error_Action, LASER_STATE_ERROR}};
// The failure has been reported; the next project starts as from the ready state.
constexpr fsm::Transition LASER_STATE_ERROR_Transitions[] = {
    {kTick, A::Is_Laser_Start_Cmd, A::Laser_Start_Action, LASER_STATE_STARTING},
    {kTick, A::Is_Laser_Shutdown, A::Laser_Shutdown, LASER_STATE_ERROR},
    {kTick, nullptr, A::Laser_Set_Idle, LASER_STATE_ERROR}};

constexpr fsm::State Slam_Chart_Table[] = {
    {.kind = fsm::StateKind::kInitial, .transitions = LASER_STATE_I0_Transitions},
    {.transitions = LASER_STATE_INIT_Transitions, .entry = A::Laser_Init_Entry},
    {.transitions = LASER_STATE_READY_Transitions},
    {.transitions = LASER_STATE_STARTING_Transitions},
    {.transitions = LASER_STATE_START_Transitions},
    {.transitions = LASER_STATE_STOPING_Transitions},
    {.transitions = LASER_STATE_ERROR_Transitions}};

constexpr fsm::ChartDefinition Slam_Chart_Defn{.states = Slam_Chart_Table, .name = "Slam_Chart"};

}  // namespace

void SlamChart::laser_fsm_init() { fsm::qz_platform_fsm_start(engine_, Slam_Chart_Defn, this); }

void SlamChart::laser_fsm_process() {
  if (engine_.current_state != LASER_STATE_I0) fsm::qz_platform_fsm_process(engine_, kTick, 0);
}

// Catches a shutdown submitted before this tick, when `submit` saw nothing being carried out and
// left the lidar on. If it followed a start, the token returned has already been asked to stop.
std::stop_token SlamChart::begin_command() {
  const std::lock_guard lock(mutex_);
  carrying_out_ = true;
  if (shutdown_follows_) switch_off_for_shutdown();
  return abort_.get_token();
}

// Runs on either thread with the mutex held, so the host must not call back into a method that
// locks it.
void SlamChart::switch_off_for_shutdown() {
  host_.switch_lidar_off();
  QZ_LOG_INFO("#action-power# laser shutdown during %s", laser_cmd_table[command_]);
}

// Leaves `command_` in place: the slot stays taken until the next tick settles the outcome.
void SlamChart::end_command() {
  const std::lock_guard lock(mutex_);
  carrying_out_ = false;
}

// Reserves nothing. The answer can still be used at `submit` because commands come from one
// thread, while the main thread only empties the slot or moves a follower into it.
bool SlamChart::accepts(LaserCommand command, const char* name) const {
  const std::lock_guard lock(mutex_);
  const LaserCommand pending = command_;
  if (pending == LASER_CMD_IDLE) return true;
  // With a start pending, one stop and one shutdown are taken, and a second of either is refused.
  // With a stop pending, only a shutdown is taken; with a shutdown pending, nothing.
  const bool follows =
      command == LASER_CMD_SHUTDOWN
          ? pending != LASER_CMD_SHUTDOWN && !shutdown_follows_
          : pending == LASER_CMD_START && command == LASER_CMD_STOP && !stop_follows_;
  if (follows) {
    QZ_LOG_INFO("%s follows the pending %s", name, laser_cmd_table[pending]);
    return true;
  }
  QZ_LOG_WARN("%s cmd busy: laser_cmd = %s", name, laser_cmd_table[pending]);
  return false;
}

void SlamChart::submit(LaserCommand command) {
  const std::lock_guard lock(mutex_);
  // The slot may have been freed since `accepts` answered; a command meant to follow then takes it
  // directly.
  if (command_ == LASER_CMD_IDLE) {
    command_ = command;
    // A stop source cannot be reset, so without a new one a start given up earlier would abort the
    // next.
    abort_ = std::stop_source();
  } else if (command == LASER_CMD_SHUTDOWN) {
    shutdown_follows_ = true;
    if (command_ == LASER_CMD_START) abort_.request_stop();
    if (carrying_out_) switch_off_for_shutdown();
  } else {
    // Only a stop gets here after `accepts`, which takes a start only when the slot is empty.
    stop_follows_ = true;
  }
}

}  // namespace qz::laser
