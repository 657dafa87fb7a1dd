/*
 * Bridges the receiver's command port and one TCP client, and picks sentences out of the same
 * stream for qz_ux and the bus. Bytes from the receiver go to the client unchanged and are then
 * parsed character by character. Bytes from the client are queued by the link's event handler and
 * sent on by a ticking task, so a slow receiver doesn't hold up the link's thread. mutex_ guards
 * client_, which the accept handler replaces and gnss_nmea_send uses or drops.
 */
#include "services/qz_nav/gnss/nmea_server.h"

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/text.h"
#include "messages/events.h"
#include "messages/nmea.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

constexpr std::uint16_t kPort = 8983;
constexpr unsigned kRmcPerPublication = 10;

constexpr std::pair<std::string_view, NAV_UX_DATA_TYPE> kRoutes[] = {
    {"GGA", NAV_UX_DATA_GGA}, {"RMC", NAV_UX_DATA_RMC}, {"GLL", NAV_UX_DATA_GLL},
    {"GST", NAV_UX_DATA_GST}, {"VTG", NAV_UX_DATA_VTG}, {"ZDA", NAV_UX_DATA_ZDA},
    {"GBS", NAV_UX_DATA_GBS}, {"GRS", NAV_UX_DATA_GRS}, {"GSV", NAV_UX_DATA_GSV},
    {"GSA", NAV_UX_DATA_GSA}};

void gnss_raw_data_log(const char* label, ByteView bytes) {
  // Hex takes three characters a byte, so 127 bytes fill 381 and leave one for the terminator.
  // With 128 bytes or more, the text line therefore shows one byte more than the hex line.
  constexpr std::size_t kShownBytes = 128, kShownPairs = 127;
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::array<char, 3 * kShownPairs + 1> hex{};
  std::array<char, kShownBytes + 1> ascii{};
  for (std::size_t i = 0; i < std::min(bytes.size(), kShownBytes); ++i) {
    ascii[i] = bytes[i] >= ' ' && bytes[i] <= '~' ? static_cast<char>(bytes[i]) : '.';
    if (i == kShownPairs) break;
    std::ranges::copy(std::array{kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xF], ' '},
                      &hex[3 * i]);
  }
  const char* more = bytes.size() > kShownBytes ? "..." : "";
  QZ_LOG_INFO("%s len=%zu hex=%s%s", label, bytes.size(), hex.data(), more);
  QZ_LOG_INFO("%s ascii=%s%s", label, ascii.data(), more);
}

void gnss_rmc_send(std::string_view sentence) {
  NMEA_MSG_STRUCT message{.length = static_cast<std::uint16_t>(sentence.size())};
  set_text(message.sentence, sentence);
  qz_platform_sal_publish(MSG_ID_NMEA, message);
}

}  // namespace

Result NmeaServer::nmea_server_init(const MccInstance& instance) {
  if (server_) return kOk;
  // A weak pointer, because the server is a member here and would otherwise keep the link instance
  // alive, which has to go first.
  const auto on_accept = [this, weak = std::weak_ptr(instance)](UniqueFd socket, auto& peer) {
    nmea_server_accept_handler(weak.lock(), std::move(socket), peer);
  };
  server_ = tcp_instance_create({.port = kPort, .on_accept = on_accept});
  if (!server_) {
    QZ_LOG_ERROR("nmea server open failed!");
    return kErrFailed;
  }
  command_task_ = start_ticking("navNmeaCmd", kTick, [this] { forward_commands(); });
  return kOk;
}

void NmeaServer::nmea_server_accept_handler(const MccInstance& instance, UniqueFd socket,
                                            const TcpPeer& peer) {
  QZ_LOG_INFO("client %s:%u connect nmea server", peer.address.c_str(), peer.port);
  const std::lock_guard lock(mutex_);
  // The old client is dropped before the new link is made, so the latest connection wins.
  if (mcc_link_deinit(client_) == kOk) {
    QZ_LOG_WARN("new connection comes, disconnect last connection");
  }
  client_ = mcc_link_init(instance, {.socket = std::move(socket)});
  if (!client_) return QZ_LOG_ERROR("nmea link init error!");
  // Registered before the link starts, so that the first bytes already find their handler.
  mcc_link_register_event_callback(
      client_, std::bind_front(&NmeaServer::nmea_server_link_event_handler, this));
  if (mcc_link_start(client_) != kOk) {
    QZ_LOG_ERROR("nmea link start error! linkIndex=%u", mcc_link_index(client_));
    // The exchange leaves client_ null, so gnss_nmea_send skips the failed link.
    mcc_link_deinit(std::exchange(client_, nullptr));
    return;
  }
  QZ_LOG_INFO("nmea client linkIndex=%u", mcc_link_index(client_));
}

// On the thread that also receives the IMU, so a command only queues up here.
void NmeaServer::nmea_server_link_event_handler(const MccLink& link, MccEvent event,
                                                ByteView bytes) {
  // A close is only logged here. client_ stays until a send returns kErrNoHandle or a new client
  // connects.
  if (event == MccEvent::kClosed) {
    QZ_LOG_INFO("mcc link(%u) closing detected..", mcc_link_index(link));
  } else if (commands_.add(bytes) != kOk) {
    QZ_LOG_ERROR("nmea tcp cfg raw send failed!");
  }
}

void NmeaServer::forward_commands() {
  std::array<std::uint8_t, 2048> buffer;
  while (const std::size_t size = commands_.take(buffer)) {
    const ByteView command(buffer.data(), size);
    gnss_raw_data_log("tcp -> m720 cfg uart", command);
    if (to_receiver_(command) != kOk) QZ_LOG_ERROR("nmea tcp cfg raw send failed!");
  }
}

void NmeaServer::gnss_cfg_uart_raw_handler(ByteView bytes) {
  gnss_raw_data_log("m720 cfg uart -> tcp", bytes);
  gnss_nmea_send(bytes);
  // frame_ keeps its state between calls, so a sentence may be split over several reads of the
  // port.
  for (const char c : chars_of(bytes)) {
    if (nmea_recv_frame(frame_, c)) gnss_nmea_handler_internal(frame_.sentence());
  }
}

void NmeaServer::gnss_nmea_send(ByteView bytes) {
  const std::lock_guard lock(mutex_);
  if (!client_) return;
  const Result result = mcc_link_send(client_, bytes);
  // Only a missing handle drops the client; after other errors the next bytes are tried on the
  // same link.
  if (result == kErrNoHandle) {
    QZ_LOG_WARN("nmea link disactive");
    client_.reset();
  } else if (result != kOk) {
    QZ_LOG_ERROR("nmea link send failed!");
  }
}

void NmeaServer::gnss_nmea_handler_internal(std::string_view sentence) {
  for (const auto& [tag, type] : kRoutes) {
    if (!nmea_tag_match(sentence, tag)) continue;
    ux_.module_communication_data_to_ux(type, bytes_of(sentence));
    // The count moves only on RMC sentences, and the test uses its value before the increment: the
    // 1st, 11th and 21st are published.
    if (type == NAV_UX_DATA_RMC && rmc_count_++ % kRmcPerPublication == 0) gnss_rmc_send(sentence);
    return;
  }
}

}  // namespace qz::nav
