#pragma once

#include "services/qz_nav/data_link/ux_settings.h"
#include "services/qz_nav/gnss/gnss_service.h"

namespace qz::nav {

// Has the link's receiving thread carry out the commands of qz_ux. One for the receiver keeps that
// thread until the receiver has answered.
void data_cmd_parses_init(DataLink& link, UxSettings& settings, GnssService& gnss);

}  // namespace qz::nav
