#!/bin/sh
# stop.sh [skip_app_monitor]
# Ends the services and returns once they have gone.

names='qz_(sys|ux|core|slam|camera|upload|power|nav)'
# The monitor goes first, or it would start the others again.
[ "$1" = skip_app_monitor ] || names="qz_monitor $names"

for pattern in $names; do
  pkill -KILL -x "$pattern"
  for _ in $(seq 200); do
    # Any state but that of a dead process whose parent has yet to notice.
    pgrep -x -r D,R,S,T,t "$pattern" >/dev/null || break
    sleep 0.05
  done
done
sync -f /tfcard /userconfig
