"""Starts projects on the bus, in place of qz_ux, and reads what the recorders leave in them."""

import struct
from collections import namedtuple
from pathlib import Path

from sim.rig.waiting import wait_until

START_TIME = "2024-05-06-123456"

SideFile = namedtuple("SideFile", "system_sn device_sn device_type data_file start stop")


def text(field):
    return field.split(b"\0")[0].decode()


def start_project(bus, name, scene=3, options=0):
    """Returns the project's folder. What the bus has heard so far is forgotten."""
    project = Path("/tfcard/ZELTA_ALL", name)
    for folder in ("INFO", "GPS/Rtk", "GPS/Ctrl"):
        (project / folder).mkdir(parents=True, exist_ok=True)
    record = struct.pack("40s160sBBB", START_TIME.encode(), bytes(project), scene, options, 1)
    bus.clear()
    bus.publish("PROJECT_START", record)
    return project


def wait_for_status(bus, event, status=None, error_bits=0):
    """Waits for a service's next status record with that status and at least those error bits."""
    earlier = len(bus.heard(event))

    def matches(record):
        found, bits = struct.unpack_from("<B3xI", record, 20)
        return status in (None, found) and bits & error_bits == error_bits

    what = f"{event} with status {status} and error bits {error_bits}"
    return wait_until(lambda: list(filter(matches, bus.heard(event)[earlier:])), what, 90)[0]


def error_bits(record):
    return struct.unpack_from("<I", record, 24)[0]


def reported_md5(bus, path_in_project):
    return text(bus.wait_for("MD5_INFO", lambda info: text(info) == path_in_project)[160:])


def read_side_file(path):
    *texts, start, stop = struct.unpack("<20s20s20s10x260sdd58x", path.read_bytes())
    return SideFile(*map(text, texts), start, stop)
