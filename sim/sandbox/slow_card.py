"""The slow card of slow_card.cpp: its settings, and its account of what it has
yet to write."""

import os
import struct

# Faster than all that the services write together, the lidar's some 6 MB/s among it. The cache
# fills in about ten seconds of recording and takes longer to write out than a service has after
# SIGTERM.
SETTINGS = {
    "QZ_SLOW_CARD_RATE": 12e6,
    "QZ_SLOW_CARD_CACHE": 64e6,
    "QZ_SLOW_CARD_LIMIT": 128e6,
}
ACCOUNT = "/run/slow_card"
FILES = 256


def put_in(rate=None):
    """For the processes started from now on, by this one or by those; `rate` in bytes per second
    in place of the usual."""
    os.environ.update({name: str(value) for name, value in SETTINGS.items()})
    if rate:
        os.environ["QZ_SLOW_CARD_RATE"] = str(rate)
    os.environ["LD_PRELOAD"] = "/data/app/lib/libqz_slow_card.so"
    if "ASAN_OPTIONS" in os.environ:
        os.environ["ASAN_OPTIONS"] += ":verify_asan_link_order=0"


def unwritten(path):
    """The bytes of the file that the card has yet to write."""
    identity = os.stat(path)
    with open(ACCOUNT, "rb") as file:
        account = file.read()
    for entry in range(FILES):
        device, inode, bytes_ = struct.unpack_from("<QQd", account, 16 + 24 * entry)
        if (device, inode) == (identity.st_dev, identity.st_ino):
            return bytes_
    return 0.0
