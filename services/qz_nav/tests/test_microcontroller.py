"""qz_nav against the simulated microcontroller."""

import struct
import subprocess
import time
from pathlib import Path

from services.qz_nav.tests.navigation import READY, RECORDING, Navigation, PipeReader
from sim.rig.waiting import wait_until

POINT_TIME, PROJECT_CONTROL, DEVICE_RESET, HOST_TIME = 4, 13, 16, 23
MCU_OFFLINE, IMU_INIT_FAILED, IMU_OVER_RANGE = 0x001, 0x020, 0x080
IMR = "GPS/Rover/20260630_121535_I.imr"


def start(scanner, **switches):
    scanner.start_device("mcu", **switches)
    nav = Navigation(scanner, gnss=False)
    nav.wait_for_status(READY)
    return nav


def md5sum(path):
    return subprocess.check_output(["md5sum", path], text=True).split()[0]


def test_the_microcontroller_is_configured_in_order_and_watched(scanner):
    nav = start(scanner, split=True, noise=True)
    imu_parameters = "40f401" + "00" * 21
    order = [(POINT_TIME, "0000"), (21, "01"), (5, "01"), (2, "12000000"), (7, imu_parameters)]
    wait_until(lambda: nav.mcu_requests()[-5:] == order, "the configuration")
    assert nav.bus.heard("TIME_READY") and nav.bus.heard("MCU_READY") and scanner.calls("date")

    record = nav.wait_for_errors(0)
    assert record[:7] == b"v1.0.1\0" and list(record[32:36]) == [1, 4, 2, 7] and record[76] == 35
    assert record[36:76] == bytes(40)
    (log,) = Path("/log/mcu").glob("qz_mcu_*.log")
    assert log.read_bytes().startswith(b"command 4\r\n")

    scanner.switch("mcu", imu_state=2, imu_warnings=1)
    nav.wait_for_errors(IMU_INIT_FAILED | IMU_OVER_RANGE)
    scanner.switch("mcu", silent=True, imu_state=5, imu_warnings=0)
    assert nav.wait_for_errors(MCU_OFFLINE | IMU_INIT_FAILED | IMU_OVER_RANGE)[20] != READY
    scanner.switch("mcu", silent=False)
    assert nav.wait_for_errors(0)[20] == READY

    nav.bus.publish("UX_REBOOT", bytes(4))
    wait_until(lambda: (DEVICE_RESET, "") in nav.mcu_requests(), "the reset request")


def test_the_apps_time_is_set_as_utc(scanner, monkeypatch):
    monkeypatch.setenv("TZ", "CST-8")
    nav = start(scanner)

    def set_time(payload):
        nav.bus.clear()
        nav.bus.publish("UX_SET_HOST_UTC_TIME", payload)
        return nav.bus.wait_for("UX_SET_HOST_UTC_TIME_ACK")[8]

    assert set_time(b"short") == set_time(struct.pack("<d", 1388505599)) == 1
    # A loaded machine can miss the half second that the service allows for the answer.
    wait_until(lambda: set_time(struct.pack("<d", 1388505600000)) == 0, "the time to be taken")
    assert scanner.calls("date")[-1] == ["-u", "-s", "2013-12-31 16:00:00"]
    assert (HOST_TIME, "dd070c1f1000000000") in nav.mcu_requests()
    scanner.switch("mcu", refuse=HOST_TIME)
    wait_until(lambda: set_time(struct.pack("<d", 1750000000)) == 6, "a refusal")


def test_a_minute_of_imu_is_recorded_as_sent(scanner):
    walk_start = scanner.start_walk()
    nav = start(scanner, record=True, noise=True)
    slam = PipeReader("/data/app/ipc/lidar_imu_fifo")
    time_differences = PipeReader("/data/app/ipc/slam_rftime_fifo")
    project = nav.start_project("a")
    nav.wait_for_status(RECORDING)
    started = time.monotonic()

    wait_until(lambda: len(slam.data) > 96 * 1000, "samples for the SLAM service")
    slam.reading.clear()
    time.sleep(5)
    slam.reading.set()
    time.sleep(max(0, started + 60 - time.monotonic()))
    nav.stop_project()
    assert nav.wait_for_digest(IMR) == md5sum(project / IMR)

    # A sample is sent with its index and both times; the file has the seconds of one.
    sent = scanner.recorded("mcu.samples")
    expected = b"".join(
        sent[at + 19 : at + 51] for at in range(0, len(sent) - len(sent) % 51, 51)
    )
    file = (project / IMR).read_bytes()
    header, records = file[:512], file[512:]
    assert header == scanner.recorded("mcu.headers")[-512:]
    assert len(records) % 32 == 0 and len(records) // 32 > 29000 and records in expected

    recorded = {row[0]: row[1:] for row in struct.iter_unpack("<d6i", records)}
    streamed = list(struct.iter_unpack("<i4xd6d32x", bytes(slam.data)))
    assert 20000 < len(streamed) < len(recorded) - 1000, "the stall costs the stream samples"
    for _, second, acceleration_x, *_ in streamed:
        assert acceleration_x == recorded[second][3] * 1e-7

    found = subprocess.check_output(
        ["/data/app/bin/nav_read_back", project / IMR, project / "GPS/Time/time.diff", str(walk_start)],
        text=True,
    ).split()
    assert int(found[0]) == len(recorded)
    assert float(found[1]) < 1e-6 and float(found[2]) < 1e-6
    assert int(found[3]) == len(time_differences.data) // 16 > 500


def test_an_early_or_unanswered_stop_closes_the_files(scanner):
    nav = start(scanner)
    nav.bus.publish("PROJECT_START", bytes(203))  # a change of scene with no project

    early = nav.start_project("early", "2026-06-30-100000")
    wait_until(lambda: (PROJECT_CONTROL, "00") in nav.mcu_requests(), "the start request")
    nav.stop_project()
    wait_until(lambda: (PROJECT_CONTROL, "01") in nav.mcu_requests(), "the stop request")
    nav.wait_for_status(READY)
    for file in early.glob("GPS/Rover/*"):
        assert nav.wait_for_digest(f"GPS/Rover/{file.name}") == md5sum(file)

    unanswered = nav.start_project("unanswered")
    nav.wait_for_status(RECORDING)
    scanner.switch("mcu", ignore=PROJECT_CONTROL)
    nav.wait_for_status(RECORDING)
    nav.stop_project()
    digest = nav.wait_for_digest(IMR)
    assert "project ctrl timeout!" in scanner.log("qz_nav")

    scanner.switch("mcu", ignore=0)
    nav.wait_for_status(READY)
    following = nav.start_project("following", "2026-06-30-130000")
    nav.wait_for_status(RECORDING)
    nav.wait_for_status(RECORDING)
    nav.bus.publish("PWR_SHUTDOWN", b"\0")
    own = "GPS/Rover/20260630_130000_I.imr"
    assert nav.wait_for_digest(own) == md5sum(following / own)
    assert (following / own).stat().st_size > 512
    assert md5sum(unanswered / IMR) == digest and not Path("/GPS").exists()
