#pragma once

// The link layer: serial lines and connected sockets, each with one protocol, all received by the
// one epoll thread of their instance.
//
// Every function may be called from any thread, also from a handler. Handlers and event callbacks
// run on the instance's thread, one at a time and with no lock held; one that blocks holds up every
// link of the instance. Releasing a link does not wait for a handler that is already running, but
// destroying the instance does. Sending never blocks.

#include <functional>
#include <memory>
#include <string>

#include "framework/hal/uart/uart.h"
#include "framework/protocol/bsp_frame.h"
#include "framework/protocol/mavlink.h"
#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "framework/util/unique_fd.h"

namespace qz {

inline constexpr unsigned kMccMaxLinks = 5;

class mcc_instance;
class mcc_link;

// Its last copy stops the thread and releases the links; that must not happen in a handler.
using MccInstance = std::shared_ptr<mcc_instance>;
// Stays safe to use after the link's release, and never comes to mean another link.
using MccLink = std::shared_ptr<mcc_link>;

enum class MccProtocol { kRaw = 0, kCommonLib = 1, kMavlink = 2 };

struct mcc_link_cfg {
  MccProtocol protoType = MccProtocol::kRaw;
  MavlinkDialect dialect;  // of a MAVLink link

  // Either a serial device, which mcc_link_start opens,
  std::string node;
  UartSettings uart;
  // or a connected TCP or Bluetooth socket, which the link takes over.
  UniqueFd socket;
};

// The header of a board-support frame to send. An answer takes its sequence, destination and
// command from the last frame received.
struct common_lib_cfg {
  std::uint8_t source = 0;
  std::uint8_t destination = 0;
  BspFrameType type = BspFrameType::kRequest;
  std::uint32_t command = 0;
  std::uint8_t answer_code = 0;
};

struct MavlinkIdentity {
  std::uint8_t system_id = 0;
  std::uint8_t component_id = 0;
};

enum class MccEvent {
  kClosed = 0,  // by the peer or by an error; the link has been released
  kData = 1,    // bytes of a raw link
};

// The bytes are valid only during the call. A MAVLink payload has its message's full length.
using MccHandler = std::function<void(const MccLink& link, ByteView payload)>;
using MccEventCallback = std::function<void(const MccLink& link, MccEvent event, ByteView data)>;

// Empty (logged) on failure.
MccInstance mcc_instance_create();

// Empty (logged) when all slots are taken; the socket is then closed.
MccLink mcc_link_init(const MccInstance& instance, mcc_link_cfg config);

// The slot, for log lines; kMccMaxLinks for an empty handle.
unsigned mcc_link_index(const MccLink& link);

// The functions below give kErrNoHandle for an empty handle and for a link that has been released
// or is closing, and kErrFailed for what the link's protocol does not have.

Result mcc_link_config(const MccLink& link, MavlinkIdentity identity);

// For a board-support command or a MAVLink message; replaces an earlier handler of the id.
Result mcc_link_cmd_register(const MccLink& link, std::uint32_t id, MccHandler handler);

// Register before the start, so that no event is missed.
Result mcc_link_register_event_callback(const MccLink& link, MccEventCallback callback);

Result mcc_link_start(const MccLink& link);

// Closes the line or socket and keeps the slot. A serial link can be started again.
Result mcc_link_stop(const MccLink& link);

// Closes the link and frees its slot, without an event.
Result mcc_link_deinit(const MccLink& link);

// Raw bytes, a board-support frame, a MAVLink message. What the peer cannot take at once is queued.
// When 64 KiB wait, further frames are refused whole with kErrFailed, so that none is ever torn.
Result mcc_link_send(const MccLink& link, ByteView bytes);
Result mcc_link_send(const MccLink& link, const common_lib_cfg& header, ByteView payload);
Result mcc_link_send(const MccLink& link, std::uint32_t message_id, ByteView payload);

}  // namespace qz
