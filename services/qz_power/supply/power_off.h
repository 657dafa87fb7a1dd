#pragma once

// For boards whose supply the battery controller does not cut. The service calls none of this.

namespace qz {

// Ends the other services and the network daemons, and waits a little for the former.
void close_all_event();

// close_all_event(), then flushes and unmounts the card and switches the system off.
void power_powerOff();

}  // namespace qz
