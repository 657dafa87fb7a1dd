#!/bin/sh
# start.sh [skip_app_monitor | SERVICE]
# Starts the services. An event reaches only those that already listen, so each is waited for, and
# qz_nav, whose announcements set the others going, comes after all that need them. The clock and
# the access point are set up once per boot, before the first service. With a service's name, starts
# only that one, unless a restart is under way, which starts it anyway.

# Name and application id, in the order of starting.
services="qz_sys:1 qz_ux:3 qz_core:2 qz_slam:4 qz_camera:5 qz_upload:9 qz_power:7 qz_nav:6"

start() {
  name=$1 app_id=$2
  output=/log/console/$name.out
  [ ! -f "$output" ] || mv "$output" "$output.old"
  rm -f /tmp/sal_*_"$app_id"_0
  setsid "/data/app/bin/$name" </dev/null >"$output" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    [ ! -S "$(echo /tmp/sal_*_"$app_id"_0)" ] || return 0
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
  done
  echo "$name did not start, see $output" >&2
  status=1
}

# The microcontroller answers within a second; a silent one gets the tool's wake-up attempts, which
# take 10 s, and is left to qz_nav after that.
boot_tools() {
  timeout 12 /data/app/bin/qz_tsync >/log/console/qz_tsync.out 2>&1
  /data/app/bin/qz_wifi >/log/console/qz_wifi.out 2>&1
  : >/tmp/boot_tools.done
}

status=0
mkdir -p /log/console
case $1 in
  qz_*)
    for service in $services; do
      [ "${service%:*}" = "$1" ] || continue
      exec 9>/tmp/restart.lock
      flock -n 9 || exit 0
      start "$1" "${service#*:}" 9>&-
      exit $status
    done
    echo "no service $1" >&2
    exit 2
    ;;
esac
[ -e /tmp/boot_tools.done ] || boot_tools
for service in $services; do
  start "${service%:*}" "${service#*:}"
done
[ "$1" = skip_app_monitor ] || start qz_monitor 8
exit $status
