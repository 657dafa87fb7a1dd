"""A project's start and the navigation service's change to GNSS time, after which qz_core locks
onto the pulses again: no start goes out until the time that the change reset is stable again."""

import struct
import time

from services.qz_ux.tests.device import PROJECTS, end_capture, start_with_app
from sim.app import State

ASK, DONE = b"\0", b"\1"
SYNC_TIME_SYNC, SYNC_STABLED = 0, 2
RMC = b"$GNRMC,120000.00,A,3000.0000,N,12000.0000,E,0.0,0.0,291226,,,A*00"
# Several ticks of the state machine.
A_WHILE_S = 1.0
# The bound of the hold.
SETTLE_TIMEOUT_S = 15


def pps_info(state):
    return struct.pack("<i4xddI4x", 1798538000, 100.0, 1.0, state)


def change_permitted(bus):
    """A fix, so that the change may begin, and the change asked for. Whether it was permitted."""
    for _ in range(3):
        bus.publish("NMEA", struct.pack("<H", len(RMC)) + RMC)
    bus.clear()
    bus.publish("REQ_MCU_CONFIG", ASK)
    time.sleep(A_WHILE_S)
    return bus.heard("ACK_MCU_CONFIG") == [b"\0"]


def asked_again(bus):
    """The navigation service's next request for the change. Whether it was permitted."""
    bus.clear()
    bus.publish("REQ_MCU_CONFIG", ASK)
    time.sleep(A_WHILE_S)
    return bus.heard("ACK_MCU_CONFIG") == [b"\0"]


def started(bus):
    time.sleep(A_WHILE_S)
    return bool(bus.heard("PROJECT_START"))


def settle(bus):
    """The change completes, and the time service's reference resets and is stable again."""
    bus.publish("REQ_MCU_CONFIG", DONE)
    bus.publish("PPS_INFO", pps_info(SYNC_TIME_SYNC))
    bus.publish("PPS_INFO", pps_info(SYNC_STABLED))


def start_during_the_change(bus, app, name):
    """The change is permitted, then a project is asked for: it waits, and the app sees it
    opening."""
    assert change_permitted(bus)
    bus.clear()
    assert app.start_project(name) == 0
    app.wait_state(State.OPENING)


def started_path(payload):
    """The project folder of a MSG_ID_PROJECT_START record."""
    return payload[40:200].rstrip(b"\0").decode()


def test_a_start_during_the_change_waits_until_the_reset_time_is_stable_again(scanner):
    bus, app = start_with_app(scanner)
    app.wait_state(State.READY)
    start_during_the_change(bus, app, "During")
    assert not started(bus)

    bus.publish("REQ_MCU_CONFIG", DONE)
    # The time service's reference from before its reset does not count.
    bus.publish("PPS_INFO", pps_info(SYNC_STABLED))
    assert not started(bus)
    bus.publish("PPS_INFO", pps_info(SYNC_TIME_SYNC))
    assert not started(bus)
    bus.publish("PPS_INFO", pps_info(SYNC_STABLED))
    assert bus.wait_for("PROJECT_START")


def test_no_change_begins_while_a_start_waits_and_the_wait_is_bounded(scanner):
    bus, app = start_with_app(scanner)
    app.wait_state(State.READY)
    assert change_permitted(bus)
    bus.publish("REQ_MCU_CONFIG", DONE)
    done = time.monotonic()
    assert app.start_project("After") == 0
    assert not change_permitted(bus)
    scanner.wait_for_log("qz_ux", "ux refuse nav to config mcu, a project start is pending")

    # The time service never reports: the start goes out at the bound.
    bus.wait_for("PROJECT_START", timeout=SETTLE_TIMEOUT_S + 5)
    assert time.monotonic() - done >= SETTLE_TIMEOUT_S - A_WHILE_S
    scanner.wait_for_log("qz_ux", "ux time settle timeout!")


def test_a_lost_answer_is_asked_again_once_and_completes_while_the_start_waits(scanner):
    bus, app = start_with_app(scanner)
    app.wait_state(State.READY)
    start_during_the_change(bus, app, "Lost")
    # The microcontroller's answer was lost: qz_nav asks again with its next heartbeat.
    assert asked_again(bus)
    assert not asked_again(bus), "only one more request"
    assert not started(bus)
    settle(bus)
    assert started_path(bus.wait_for("PROJECT_START")) == str(PROJECTS / "Lost")


def test_a_second_start_while_one_waits_is_refused_and_a_stop_withdraws_it(scanner):
    bus, app = start_with_app(scanner)
    app.wait_state(State.READY)
    start_during_the_change(bus, app, "First")
    assert app.start_project("Second") == 1
    settle(bus)
    assert started_path(bus.wait_for("PROJECT_START")) == str(PROJECTS / "First")
    assert not (PROJECTS / "Second").exists()

    bus.publish("LSLAM_PROJECT_READY")
    app.wait_state(State.WORKING)
    end_capture(bus, app)

    start_during_the_change(bus, app, "Withdrawn")
    assert app.stop_project() == 0
    app.wait_state(State.READY)
    settle(bus)
    assert not started(bus)
    assert not (PROJECTS / "Withdrawn").exists()
    scanner.wait_for_log("qz_ux", "project start withdrawn by a stop")
    # The device takes the next start at once.
    assert app.start_project("Next") == 0
    assert started_path(bus.wait_for("PROJECT_START")) == str(PROJECTS / "Next")
