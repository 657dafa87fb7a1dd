"""qz_ux alone on the rig, with the test in the place of the other services."""

import json
import struct
from pathlib import Path

from sim.app import App, State
from sim.rig.waiting import wait_until

PROJECTS = Path("/tfcard/ZELTA_ALL")
LONG_PRESS = b"\2"


def start_service(scanner):
    """Returns the bus once the device is ready."""
    bus = scanner.bus
    scanner.start_service("qz_ux")
    for event in ("TIME_READY", "MCU_READY", "LSLAM_READY", "VSLAM_READY", "BOARD_CFG_CPLT"):
        bus.publish(event)
    scanner.wait_for_log("qz_ux", "init --> ready")
    return bus


def start_with_app(scanner):
    return start_service(scanner), App()


def begin_capture(bus, app, name):
    """Returns the project's folder."""
    bus.clear()
    assert app.start_project(name) == 0
    bus.wait_for("PROJECT_START")
    bus.publish("LSLAM_PROJECT_READY")
    app.wait_state(State.WORKING)
    return PROJECTS / name


def end_capture(bus, app):
    """The app's stop, and the SLAM service's answer once its map is made: the device is ready."""
    assert app.stop_project() == 0
    bus.wait_for("PROJECT_STOP")
    bus.publish("LSLAM_PROJECT_STOP")
    app.wait_state(State.READY)


def states(scanner):
    """The states that the device has gone through."""
    lines = scanner.log("qz_ux").splitlines()
    return [line.split(" --> ")[1] for line in lines if "system status: " in line]


def wait_for_states(scanner, expected):
    wait_until(lambda: len(states(scanner)) >= len(expected), f"the states {expected}")
    assert states(scanner) == expected


def status_record(errors=0, rest=b""):
    """A service's status record; `rest` begins at offset 32."""
    return struct.pack("<24xI4x52s", errors, rest)


def set_product_data(**items):
    path = Path("/data/app/conf/qz_ux.json")
    lines = [line for line in path.read_text().splitlines() if not line.lstrip().startswith("//")]
    path.write_text(json.dumps(json.loads("".join(lines)) | items))


def all_logs():
    return "".join(p.read_text(errors="replace") for p in Path("/log").rglob("*") if p.is_file())
