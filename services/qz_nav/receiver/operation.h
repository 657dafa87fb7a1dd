#pragma once

// All that tells one receiver model from another. Command texts are without their framing.

#include <array>
#include <span>
#include <string_view>

#include "services/qz_nav/receiver/setup.h"

namespace qz::nav {

struct ReceiverIdentity {
  std::string model;
  std::string version;
};

struct PlanStep {
  const char* command;
  const char* name;             // in log lines
  std::uint16_t only_with = 0;  // a constellation that must be in use
  bool answers_quickly = false;
};

struct GNSS_OPERATION_STRUCT {
  GnssType type;
  const char* name;

  std::string_view prefix;  // of every command
  std::string_view suffix;
  std::string_view reply_mark;
  std::string_view accepted_mark;

  const char* version_request;
  std::chrono::milliseconds version_delay;  // from the reply to the version log
  // From the log's fields after its ";". Fields that it lacks are empty.
  void (*read_identity)(std::span<const std::string_view, 6> fields, ReceiverIdentity& identity);

  bool switches_power;
  bool forwards_after_failure;  // of a configuration or a factory reset
  bool takes_raw_commands;

  // Each COM port is silenced, given its logs and then its line settings. COM ports count from 1.
  std::string (*unlog)(unsigned com);
  std::string (*use_system)(const char* system, bool on);
  std::array<std::span<const PlanStep>, kReceiverComs> logs;
  std::string (*port_setting)(unsigned com, const UartSettings& uart);

  std::string (*angle_mask)(const char* system, std::uint32_t degrees);
  std::uint16_t angle_mask_systems;
  std::span<const PlanStep> rtk_timeouts;  // each is followed by the seconds
  const char* reset_ephemeris;

  std::string (*request_log)(unsigned com, const char* log);
  std::array<const char*, 4> ephemeris_logs;  // by bit of navSysModel
};

const GNSS_OPERATION_STRUCT& um980_operation_get();
const GNSS_OPERATION_STRUCT& m720_operation_get();

// Null for an unknown type.
const GNSS_OPERATION_STRUCT* gnss_operation_match(std::uint32_t type);

}  // namespace qz::nav
