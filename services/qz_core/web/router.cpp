#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/thread.h"
#include "services/qz_core/web/web.h"

namespace qz::web {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kWebVersion = "v0.2";
constexpr const char* kApiVersion = "v0.2";
constexpr const char* kUpdatePath = "/update";
constexpr int kHttpOk = 200;
constexpr int kHttpBadRequest = 400;
constexpr int kHttpServerError = 500;

void set_return_code(Json& answer, Result code) { answer["__rc__"] = code; }

void reply(httplib::Response& response, const Json& answer, int status = kHttpOk) {
  response.status = status;
  response.set_content(answer.dump(), "application/json");
}

// A member that is an integer of the JSON text; its range is checked as sent.
std::optional<std::int64_t> integer_member(const Json& body, const char* name, std::string& error) {
  if (!body.is_object() || !body.contains(name)) {
    error = std::string("no member ") + name;
    return std::nullopt;
  }
  const Json& value = body[name];
  if (!value.is_number_integer()) {
    error = std::string(name) + " is not an integer";
    return std::nullopt;
  }
  return value.get<std::int64_t>();
}

Json parse_body(const httplib::Request& request) {
  return Json::parse(request.body, nullptr, false);
}

Json calib_json(const MSG_IMU_CALIB_STATUS& s) {
  return {{"result", s.result},
          {"install_err_x", s.install_err_x},
          {"install_err_y", s.install_err_y},
          {"lat_rtk", s.lat_rtk},
          {"lon_rtk", s.lon_rtk},
          {"alt_rtk", s.alt_rtk},
          {"px_cor", s.px_cor},
          {"py_cor", s.py_cor},
          {"pz_cor", s.pz_cor},
          {"titlt", s.titlt},
          {"accuracy", s.accuracy},
          {"imu", s.imu},
          {"status", s.status},
          {"len", s.len},
          {"resdl", s.resdl},
          {"fixType", s.fixType},
          {"svnum", s.svnum},
          {"diff_age", s.diff_age},
          {"inst_att", s.inst_att},
          {"gps_week_num", s.gps_week_num},
          {"att", s.att},
          {"ms_of_week", s.ms_of_week}};
}

Json blh_json(const DAT_STRUCT_BLH& p) {
  return {{"b", p.b},
          {"l", p.l},
          {"h", p.h},
          {"st", static_cast<int>(p.st)},
          {"week", p.week},
          {"second_of_week", p.second_of_week},
          {"p_sol_stat", p.p_sol_stat},
          {"pos_type", p.pos_type},
          {"lat", p.lat},
          {"lon", p.lon},
          {"hgt", p.hgt},
          {"undulation", p.undulation},
          {"datum_id", p.datum_id},
          {"lat_dev", p.lat_dev},
          {"lon_dev", p.lon_dev},
          {"hgt_dev", p.hgt_dev},
          {"diff_age", p.diff_age},
          {"sol_age", p.sol_age},
          {"SVs", p.SVs},
          {"solnSVs", p.solnSVs}};
}

// Stores the upload through a temporary file and a rename; an HTTP status.
int save_firmware(const httplib::MultipartFormData& field) {
  const std::optional<std::string> name = firmware_file_name(field.filename);
  if (!name || field.content.empty()) return kHttpBadRequest;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::is_directory(kUpdatePath, error)
                                           ? std::filesystem::path(kUpdatePath) / *name
                                           : std::filesystem::path(kUpdatePath);
  return replace_file(target, field.content) ? kHttpOk : kHttpServerError;
}

}  // namespace

void WebApi::register_routers(httplib::Server& server) {
  WebProcess& process = *process_;
  // A route that takes a ranged integer member and runs a command with it.
  const auto command_route = [&server, &process](const char* path, const char* member,
                                                 std::int64_t highest, const char* error_text,
                                                 const char* invalid_text, const char* done_text,
                                                 const char* failed_text,
                                                 Result (WebProcess::*operation)(std::uint8_t)) {
    server.Post(path, [=, &process](const httplib::Request& request, httplib::Response& response) {
      Json answer = Json::object();
      const Json body = parse_body(request);
      std::string error;
      const std::optional<std::int64_t> value = integer_member(body, member, error);
      if (!value) {
        QZ_LOG_ERROR(error_text, request.body.c_str(), error.c_str());
        set_return_code(answer, kErrBadArgument);
        return reply(response, answer);
      }
      if (*value < 0 || *value > highest) {
        QZ_LOG_ERROR(invalid_text, static_cast<unsigned>(*value));
        set_return_code(answer, kErrBadArgument);
        return reply(response, answer);
      }
      const auto byte = static_cast<std::uint8_t>(*value);
      const Result result = (process.*operation)(byte);
      if (result == kOk) {
        QZ_LOG_INFO(done_text, byte);
      } else {
        QZ_LOG_ERROR(failed_text, byte, result);
      }
      set_return_code(answer, result);
      reply(response, answer);
    });
  };
  command_route("/imu-calib-mode", "mode", 2, "imu calib mode (%s) error: %s",
                "imu calib mode invalid: %u", "set imu calib mode %u success",
                "set imu calid mode %u failed: %d", &WebProcess::imu_calib_control);
  command_route("/imu-calib-save-data", "enable", 1, "imu calib save data (%s) error: %s",
                "imu calib save data invalid: %u", "imu calib save data %u success",
                "imu calib save data %u failed: %d", &WebProcess::imu_calib_save_data);
  command_route("/imu-calib-save-log", "enable", 1, "imu calib save log (%s) error: %s",
                "imu calib save log invalid: %u", "imu calib save log %u success",
                "imu calib save log %u failed: %d", &WebProcess::imu_calib_save_log);

  server.Post("/reboot", [&process](const httplib::Request&, httplib::Response& response) {
    Json answer = Json::object();
    const Result result = process.request_reboot();
    if (result == kOk) {
      QZ_LOG_INFO("reboot success");
    } else {
      QZ_LOG_ERROR("reboot failed: %d", result);
    }
    set_return_code(answer, result);
    reply(response, answer);
  });

  server.Post("/set-wifi",
              [&process](const httplib::Request& request, httplib::Response& response) {
                Json answer = Json::object();
                const Json body = parse_body(request);
                std::string error;
                const std::optional<std::int64_t> channel = integer_member(body, "channel", error);
                const std::optional<std::int64_t> mode =
                    channel ? integer_member(body, "mode", error) : std::nullopt;
                const bool fits = channel && mode && *channel >= INT32_MIN &&
                                  *channel <= INT32_MAX && *mode >= 0 && *mode <= UINT8_MAX;
                if (!fits) {
                  QZ_LOG_ERROR("set wifi (%s) error: %s", request.body.c_str(),
                               error.empty() ? "out of range" : error.c_str());
                  set_return_code(answer, kErrBadArgument);
                  return reply(response, answer);
                }
                const auto channel32 = static_cast<std::int32_t>(*channel);
                const auto mode8 = static_cast<std::uint8_t>(*mode);
                const Result result = process.set_wifi(channel32, mode8);
                if (result == kOk) {
                  QZ_LOG_INFO("set wifi [%d, %u] success", channel32, mode8);
                } else {
                  QZ_LOG_ERROR("set wifi [%d, %u] failed: %d", channel32, mode8, result);
                }
                set_return_code(answer, result);
                reply(response, answer);
              });

  server.Post(
      "/set-wifi-pwd", [this](const httplib::Request& request, httplib::Response& response) {
        Json answer = Json::object();
        const Json body = parse_body(request);
        if (!body.is_object() || !body.contains("isPwdSet") || !body["isPwdSet"].is_number()) {
          set_return_code(answer, kErrBadArgument);
          return reply(response, answer);
        }
        s_isPwdSet = body["isPwdSet"].get<double>() != 0;
        set_return_code(answer, kOk);
        reply(response, answer);
      });

  server.Post("/firmware_update_set.cmd",
              [&process](const httplib::Request& request, httplib::Response& response) {
                Json answer = Json::object();
                if (request.files.empty()) {
                  QZ_LOG_ERROR("no firmware");
                  response.status = kHttpBadRequest;
                  return;
                }
                const httplib::MultipartFormData& field = request.files.begin()->second;
                QZ_LOG_INFO("firmware: %s, size: %u", field.filename.c_str(),
                            static_cast<unsigned>(field.content.size()));
                const int status = save_firmware(field);
                if (status != kHttpOk) {
                  QZ_LOG_ERROR("save firmware error: %d", status);
                  set_return_code(answer, status);
                  return reply(response, answer, status);
                }
                QZ_LOG_INFO("save firmware successful");
                set_return_code(answer, kHttpOk);
                reply(response, answer);
                start_detached_thread("web_reboot", [&process] {
                  run_program({"sync"});
                  const Result result = process.request_reboot();
                  if (result != kOk) QZ_LOG_ERROR("request reboot failed: %d", result);
                });
              });

  server.Get("/system-info", [&process](const httplib::Request&, httplib::Response& response) {
    Json answer = Json::object();
    SYS_INFO_STRUCT info;
    const Result result = process.system_info(info);
    if (result == kOk) {
      answer = {
          {"dev_name", info.dev_name}, {"sn", info.sn}, {"pn", info.pn}, {"fw_ver", info.fw_ver}};
      QZ_LOG_INFO("get system info successful");
    } else {
      QZ_LOG_ERROR("get system info failed: %d", result);
    }
    set_return_code(answer, result);
    reply(response, answer);
  });

  server.Get("/imu-calib-progress",
             [&process](const httplib::Request&, httplib::Response& response) {
               Json answer = Json::object();
               MSG_IMU_CALIB_STATUS status{};
               const Result result = process.imu_calib_progress(status);
               if (result == kOk) {
                 answer = calib_json(status);
               } else {
                 QZ_LOG_ERROR("get imu calib progress failed: %d", result);
               }
               set_return_code(answer, result);
               reply(response, answer);
             });

  server.Get("/imu-calib-status", [&process](const httplib::Request&, httplib::Response& response) {
    Json answer = Json::object();
    IMU_CALIB_STATUS status;
    const Result result = process.imu_calib_status(status);
    if (result == kOk) {
      answer = {{"calib_state", status.calib_state},
                {"current_status", status.current_status},
                {"ready_to_calib", status.ready_to_calib}};
    } else {
      QZ_LOG_ERROR("get imu calib status failed: %d", result);
    }
    set_return_code(answer, result);
    reply(response, answer);
  });

  server.Get("/gnss-blh", [&process](const httplib::Request&, httplib::Response& response) {
    Json answer = Json::object();
    DAT_STRUCT_BLH position{};
    const Result result = process.gnss_blh(position);
    if (result == kOk) {
      answer = blh_json(position);
    } else {
      QZ_LOG_ERROR("get gnss blh failed: %d", result);
    }
    set_return_code(answer, result);
    reply(response, answer);
  });

  server.Get("/version", [](const httplib::Request&, httplib::Response& response) {
    reply(response, {{"web_version", kWebVersion}, {"api_version", kApiVersion}, {"__rc__", 0}});
  });

  server.Get("/check-wifi-pwd", [this](const httplib::Request&, httplib::Response& response) {
    reply(response, {{"isPwdSet", s_isPwdSet.load() ? 1 : 0}, {"__rc__", 0}});
  });

  server.Get("/wifi-info", [&process](const httplib::Request&, httplib::Response& response) {
    Json answer = Json::object();
    WIFI_INFO_STRUCT info;
    const Result result = process.wifi_info(info);
    if (result == kOk) {
      answer = {{"channel", info.channel}, {"mode", info.mode}, {"ssid", info.ssid}};
    } else {
      QZ_LOG_ERROR("get wifi info failed: %d", result);
    }
    set_return_code(answer, result);
    reply(response, answer);
  });
}

}  // namespace qz::web
