"""qz_core's time service against the simulated timing receiver."""

import struct
import time

import pytest

from sim.rig.waiting import wait_until

STABLE = 2


def next_reference(bus, state):
    bus.clear()
    record = bus.wait_for("PPS_INFO", lambda record: record[24] == state)
    return struct.unpack_from("<i4xdd", record)


def assert_tells_utc(reference):
    second, pulse, factor = reference
    before, local, after = time.time(), time.clock_gettime(time.CLOCK_MONOTONIC_RAW), time.time()
    assert before - 0.001 < second + (local - pulse) * factor < after + 0.001
    assert factor == pytest.approx(1, abs=5e-4)


def test_the_reference_tells_utc_and_starts_over_on_real_time(scanner):
    scanner.start_device("pulse", no_fix=True)
    bus = scanner.bus
    scanner.start_service("qz_core")
    wait_until(lambda: scanner.report("pulse")["pulses"] >= 3, "sentences without a fix")
    assert "gnss time is valid" not in scanner.log("qz_core")
    scanner.switch("pulse", no_fix=False)
    assert_tells_utc(next_reference(bus, STABLE))

    scanner.switch("pulse", no_pulse=True)
    scanner.wait_for_log("qz_core", "pps timeout!")
    bus.publish("REQ_MCU_CONFIG", b"\1")
    scanner.wait_for_log("qz_core", "htime_sync_reset")
    scanner.switch("pulse", no_pulse=False, no_fix=True)
    bus.wait_for("PPS_INFO", lambda record: record[24] == 0)
    assert_tells_utc(next_reference(bus, STABLE))
