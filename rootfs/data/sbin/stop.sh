#!/bin/sh
# stop.sh [skip_app_monitor]
# Ends the services and returns once they have gone. Each closes its files on SIGTERM, the
# recorders while the user-experience service and the name server still hear their reports; one
# that is still there after the grace period is killed.

names="qz_nav qz_power qz_upload qz_camera qz_slam qz_core qz_ux qz_sys"
# The monitor goes first, or it would start the others again.
[ "$1" = skip_app_monitor ] || names="qz_monitor $names"
# In steps of 0.05 s and more: the grace period, and the wait for a killed process. A service ends
# by itself at most 4 s after SIGTERM, its files closed or not (kTerminateLimit in
# framework/app/app.h); the grace is longer, so that none is killed while it is still closing them.
grace_steps=100
kill_steps=200

# A dead process whose parent has yet to notice is down to one thread.
gone() {
  ! ps -L -C "$1" -o state= | grep -qv Z
}

wait_gone() {
  for _ in $(seq "$2"); do
    gone "$1" && return 0
    sleep 0.05
  done
  return 1
}

for name in $names; do
  pkill -TERM -x "$name" || continue
  wait_gone "$name" $grace_steps && continue
  echo "$name did not end on SIGTERM, killed" >&2
  pkill -KILL -x "$name"
  wait_gone "$name" $kill_steps
done
sync -f /tfcard /userconfig
