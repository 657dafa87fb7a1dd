#pragma once

// The commands of qz_core's web interface and factory test. Each gives its answer, or nothing
// (logged) for a command that is not this service's.

#include <optional>

#include "messages/factory_test.h"
#include "messages/web.h"
#include "services/qz_ux/core/core.h"

namespace qz::ux {

std::optional<WEB_CMD_ACK_STRUCT> ux_process_web_cmd(Core& core, const WEB_CMD_STRUCT& command);
std::optional<FT_UX_CMD_STRUCT> ux_process_ft_cmd(Core& core, const FT_UX_CMD_STRUCT& command);

}  // namespace qz::ux
