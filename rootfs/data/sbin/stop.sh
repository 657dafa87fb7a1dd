#!/bin/sh
# stop.sh [skip_app_monitor]
# Ends the services and returns once they have gone.

names="qz_nav qz_power qz_upload qz_camera qz_slam qz_core qz_ux qz_sys"
# The monitor goes first, or it would start the others again.
[ "$1" = skip_app_monitor ] || names="qz_monitor $names"

for name in $names; do
  pkill -KILL -x "$name"
done
for name in $names; do
  for _ in $(seq 200); do
    # A dead process whose parent has yet to notice is down to one thread.
    ps -L -C "$name" -o state= | grep -qv Z || break
    sleep 0.05
  done
done
sync -f /tfcard /userconfig
