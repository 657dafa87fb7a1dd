#!/bin/sh
# restart.sh [skip_app_monitor]
# Ends and starts the services, the caller among them. A restart that is asked for while another
# runs is dropped.

exec 9>/tmp/restart.lock
flock -n 9 || exit 0
/data/sbin/stop.sh "$@" 9>&-
/data/sbin/start.sh "$@" 9>&-
