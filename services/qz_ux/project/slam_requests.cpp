/*
 * Turns the app's questions into requests on the bus and the SLAM service's answers into messages
 * for the app. A request and its answer carry the same kind, which tells which union member is in
 * use; the request functions do not wait, and slam_ack_msg_handler sorts the answers by kind when
 * they arrive. Times are shifted from GPS to UTC on the way out and back again on the way in.
 * Control points take an extra step: their answer is first written to the record that points_
 * keeps, and the app then hears whether that worked.
 */
#include "services/qz_ux/project/slam_requests.h"

#include "framework/bus/bus.h"
#include "framework/config/leap_seconds.h"
#include "framework/log/log.h"
#include "framework/util/text.h"
#include "messages/app_link.h"
#include "messages/events.h"

namespace qz::ux {
namespace {

// `body` is the member of the request's union that belongs to the kind.
template <typename Body>
void ask(PointInfoKind kind, Body slam_point_info_req::*member, const Body& body) {
  slam_point_info_req request{.kind = kind};
  request.*member = body;
  qz_platform_sal_publish(MSG_ID_REQ_POINT_INFO_FROM_SLAM, request);
}

}  // namespace

// Until this runs, conversions use kDefaultLeapSeconds. It should precede the first timed
// question, since a change between question and answer would shift the time handed back.
void SlamRequests::slam_app_init() {
  leap_seconds_ = cfg_leap_seconds();
  QZ_LOG_INFO("leap second is %d", leap_seconds_.load());
}

void SlamRequests::slam_pole_info_set(std::uint8_t type, const std::array<double, 3>& arm) {
  if (type != 0) pole_.set({type, arm});
  // Read back from the store, so that a call with type 0 reports the stored arm and not the
  // argument.
  const Pole pole = pole_.get();
  app_.send(slam_ctrl_point_pole_info{
      .x = pole.arm[0], .y = pole.arm[1], .z = pole.arm[2], .type = pole.type, .ackFlag = 1});
}

Result SlamRequests::slam_req_ctrl_point(std::string_view sequence) {
  CtrlPointInfo point;
  // The id becomes the first field of a line in the record, where commas part the fields and a
  // line break ends the entry. One of these characters inside the id would split it.
  if (sequence.find_first_of(",\r\n") != std::string_view::npos) {
    QZ_LOG_ERROR("ctrl point seq format error!");
    return kErrMalformed;
  }
  // With >= one byte stays free for the terminating zero: a field of n bytes takes at most n - 1
  // characters.
  if (sequence.size() >= sizeof point.sequence) {
    QZ_LOG_ERROR("ctrl point seq too long!");
    return kErrMalformed;
  }
  // A repeated id is turned away before the SLAM service is asked. record_ctrl_point still handles
  // a duplicate, because two requests for one id can be under way before either is recorded.
  if (points_.ctrl_point_record_exist(sequence)) {
    QZ_LOG_INFO("ctrl point record repeat, seq: %s", std::string(sequence).c_str());
    return kErrNameExists;
  }
  set_text(point.sequence, sequence);
  std::ranges::copy(pole_.get().arm, point.arm);
  ask(PointInfoKind::kCtrlPoint, &slam_point_info_req::ctrl_point, point);
  return kOk;
}

Result SlamRequests::slam_ctrl_point_delete(std::string_view sequence) {
  return points_.ctrl_point_record_remove(sequence);
}

void SlamRequests::ctrl_point_upload() {
  const std::vector<std::string> lines = points_.lines();
  QZ_LOG_INFO("ctrl point num is %zu", lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The flag tells the app where the list ends: three lines go out with false, false, true. An
    // empty list sends no message.
    slam_upload_ctrl_point message{.isLast = i + 1 == lines.size()};
    set_text(message.line, lines[i]);
    QZ_LOG_INFO("ctrl point %zu: %s", i + 1, message.line);
    app_.send(message);
  }
}

void SlamRequests::slam_req_point_to_photo(std::string_view project,
                                           const std::array<double, 3>& point) {
  PointToPhotoInfo question;
  std::ranges::copy(point, question.position);
  set_text(question.project_name, project);
  ask(PointInfoKind::kPointToPhoto, &slam_point_info_req::to_photo, question);
}

void SlamRequests::slam_req_photo_to_coordinate(std::uint32_t h, std::uint32_t w) {
  ask(PointInfoKind::kPhotoToCoordinate, &slam_point_info_req::from_photo, {.h = h, .w = w});
}

void SlamRequests::slam_req_point_to_coordinate_start(double gps_time) {
  // With the GPS epoch at Unix time 315964800 and 18 leap seconds, GPS time 1000000000 becomes
  // 1315964782.
  const double utc_time = gps_time + gps_to_utc_offset();
  QZ_LOG_INFO("utc timestamp=%lf", utc_time);
  ask(PointInfoKind::kPointToCoordinateStart, &slam_point_info_req::to_coordinate,
      {.utc_time = utc_time});
}

void SlamRequests::slam_req_point_to_coordinate_sample(std::int32_t h, std::int32_t w,
                                                       double gps_time) {
  ask(PointInfoKind::kPointToCoordinateSample, &slam_point_info_req::to_coordinate,
      {.utc_time = gps_time + gps_to_utc_offset(), .h = h, .w = w});
}

void SlamRequests::slam_ack_msg_handler(const slam_point_info_ack& answer) {
  // There is no default case, so a compiler can warn when a new kind is not handled. A value
  // outside the enumerators falls through, and the app gets no message for it.
  switch (answer.kind) {
    case PointInfoKind::kCtrlPoint:
      return record_ctrl_point(answer.ctrl_point);
    case PointInfoKind::kPointToPhoto:
      return relay(answer.to_photo);
    case PointInfoKind::kPhotoToCoordinate:
      return relay(answer.from_photo);
    case PointInfoKind::kPointToCoordinateStart:
      return relay_start(answer.to_coordinate);
    case PointInfoKind::kPointToCoordinateSample:
      return relay_sample(answer.to_coordinate);
  }
}

void SlamRequests::record_ctrl_point(const CtrlPointInfo& point) {
  const auto [x, y, z] = point.position;
  slam_ctrl_point_sequence answer{.x = x, .y = y, .z = z, .ackFlag = 1};
  set_text(answer.sequence, text_of(point.sequence));
  QZ_LOG_INFO("slam out ctrl point sequence=%s, x=%lf, y=%lf, z=%lf", answer.sequence, x, y, z);

  const Pole pole = pole_.get();
  // The fields are id, pole type, arm, time and position, with spaces inside the two triples. Id
  // P1, type 2, arm 0 0 1.8, time 100 and position 1 2 3 give "P1,2,0.000000 0.000000
  // 1.800000,100.000000,1.000000 2.000000 3.000000" and a line break.
  const std::string line =
      format("%s,%u,%lf %lf %lf,%lf,%lf %lf %lf\r\n", answer.sequence, pole.type, pole.arm[0],
             pole.arm[1], pole.arm[2], point.time, x, y, z);
  // On success answer.result keeps its initial value. A failure changes only that field, and the
  // answer with its position is sent in either case.
  if (const Result result = points_.ctrl_point_record_add(line); result == kOk) {
    QZ_LOG_INFO("ctrl point record add success: %s", line.c_str());
  } else {
    QZ_LOG_ERROR("ctrl point record add failed!");
    answer.result = result == kErrNameExists ? CtrlPointResult::kExists : CtrlPointResult::kFailed;
  }
  app_.send(answer);
  QZ_LOG_INFO("ctrl point handler ack");
}

// Unlike a control point, this answer is not stored here; position, project name and both photo
// names go straight on to the app.
void SlamRequests::relay(const PointToPhotoInfo& answer) {
  const auto [x, y, z] = answer.position;
  slam_point_to_photo message{.x = x, .y = y, .z = z, .ackFlag = 1};
  set_text(message.projectName, text_of(answer.project_name));
  set_text(message.originalPhoto, text_of(answer.original_photo));
  set_text(message.processedPhoto, text_of(answer.processed_photo));
  QZ_LOG_INFO(
      "slam out point info x=%lf, y=%lf, z=%lf, project name: %s, originalPhoto: %s, "
      "processedPhoto: %s",
      x, y, z, message.projectName, message.originalPhoto, message.processedPhoto);
  app_.send(message);
}

// The app's message has no place for h and w, so they appear only in the log.
void SlamRequests::relay(const PhotoToCoordinateInfo& answer) {
  QZ_LOG_INFO("slam out photo info h=%u, w=%u; coordinate info lon=%lf, lat=%lf, alt=%lf", answer.h,
              answer.w, answer.lon, answer.lat, answer.alt);
  app_.send(slam_photo_to_relative_coordinate{
      .lat = answer.lat, .lon = answer.lon, .alt = answer.alt, .ackFlag = 1});
}

void SlamRequests::relay_start(const PointToCoordinateInfo& answer) {
  // Undoes the shift made for the request: 1315964782 becomes 1000000000 again with 18 leap
  // seconds.
  const double gps_time = answer.utc_time - gps_to_utc_offset();
  QZ_LOG_INFO("slam req point to coordinate start info result=%u, timestamp=%lf", answer.result,
              gps_time);
  app_.send(
      slam_point_to_coordinate_start{.timestamp = gps_time, .ackFlag = 1, .result = answer.result});
}

void SlamRequests::relay_sample(const PointToCoordinateInfo& answer) {
  // The result code is passed on without being judged here, so the coordinates go out whatever it
  // says. The log below reads from this message and shows what the app is sent.
  const slam_point_to_coordinate_sample message{.timestamp = answer.utc_time - gps_to_utc_offset(),
                                                .lat = answer.lat,
                                                .lon = answer.lon,
                                                .alt = answer.alt,
                                                .h = static_cast<std::uint32_t>(answer.h),
                                                .w = static_cast<std::uint32_t>(answer.w),
                                                .hacc = answer.hacc,
                                                .vacc = answer.vacc,
                                                .distance = answer.distance,
                                                .ackFlag = 1,
                                                .result = answer.result};
  QZ_LOG_INFO(
      "slam req point to coordinate sample info result=%u, timestamp=%lf, h=%u, w=%u, lat=%lf, "
      "lon=%lf, alt=%lf, hacc=%f, vacc=%f, distance=%f",
      message.result, message.timestamp, message.h, message.w, message.lat, message.lon,
      message.alt, message.hacc, message.vacc, message.distance);
  app_.send(message);
}

}  // namespace qz::ux
