#!/bin/sh
# usb_net.sh start
# Brings up the network of the 5G modem. The DHCP client stays behind to renew its lease.

mkdir -p /log/upload
exec >/log/upload/usb_net.log 2>&1
[ "$1" = start ] || exit 2
ip link set usb0 up && udhcpc -i usb0 -n -t 5
