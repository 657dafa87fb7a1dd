"""Processes killed and power cut at moments drawn from a printed seed. After each, what reached
the services has reached the card, and the device can still be worked and turned off."""

import time
from datetime import datetime

from sim.app import State
from sim.demo.measure import IMU_PERIOD_S, Recording
from sim.rig.waiting import sleep_until
from tests.card import check_recording
from tests.moments import draw
from tests.test_bad_days import EVERY_PROCESS, kill

IMR_HEADER_BYTES = 512
IMR_RECORD_BYTES = 32
# The navigation service writes a header that has come on its recorder's next tick, 20 ms later;
# this leaves room for a loaded machine.
HEADER_WRITTEN_S = 0.5
# How a log line begins: its time, to the millisecond.
LOG_TIME = "%Y-%m-%d %H:%M:%S.%f"
LOG_TIME_CHARS = 23
LOG_TIME_STEP_S = 0.001
# Between a kill and the moment at which the files were closed the services kept recording, so
# the files reach at least as far as the kill, less what was still on its way through the links.
IN_FLIGHT_S = 1.0


def imr_files(folder):
    return sorted(folder.glob("GPS/**/*_I.imr"))


def imu_span_s(folder):
    """The time from the first to the last IMU sample in the project's file."""
    counted, _ = Recording(folder).imu_counts()
    return (counted - 1) * IMU_PERIOD_S


def test_qz_power_killed_during_a_scan_is_restarted_and_the_key_powers_off(scanner, survey):
    folder = survey.start_project("Powerless")
    survey.set_off()
    started = time.time()
    for restarts, moment in enumerate(draw("qz_power killed during a scan", 1, 30), 1):
        sleep_until(started + moment)
        kill(scanner, ["qz_power"])
        # The monitor brings it back on its own: the others run on, and so does the project.
        wait = 30
        scanner.wait_for_log("qz_monitor", "restart qz_power at 3", wait)
        deadline = time.time() + wait
        while scanner.log("qz_monitor").count("restart qz_power complete") < restarts:
            assert time.time() < deadline, "qz_power was not restarted"
            time.sleep(0.2)
        assert scanner.pid("qz_power")
        while scanner.log("qz_power").count("large battery init success") < restarts + 1:
            assert time.time() < deadline, "the new qz_power has no battery link"
            time.sleep(0.2)
    assert survey.app.wait_for("slam_project_basic_info").projectName == folder.name
    assert all(map(scanner.pid, EVERY_PROCESS))

    survey.press_key(power_off=True)
    survey.app.wait_state(State.POWERING_OFF)
    check_recording(folder, finished=False)


def killed_qz_ux_keeps_the_records(scanner, survey, case, low_s, high_s):
    """Kills qz_ux once in each of two projects, at moments after the project's start; every file
    holds what was recorded until the monitor's restart ended its service, and the containers are
    closed."""
    for n, moment in enumerate(draw(case, low_s, high_s)):
        folder, working = survey.walk_into_project(f"Cut{n}", moment)
        killed = time.time()
        kill(scanner, ["qz_ux"])
        assert survey.app.wait_closed()
        wait_until_restarted(scanner, n + 1)
        survey.connect()
        survey.app.wait_state(State.READY, 180)

        recording = check_recording(folder, finished=False)
        # The restart ended the cameras with SIGTERM, on which they close their containers.
        containers = recording.photo_counts()
        assert all(count == records for records, count in containers.values()), containers
        assert imu_span_s(folder) >= killed - working - IN_FLIGHT_S
        (gnss,) = folder.glob("GPS/**/*_T.gps")
        assert gnss.stat().st_size > 0
        assert all("ended with" not in crash for crash in scanner.crashes()), scanner.crashes()


def wait_until_restarted(scanner, restarts, timeout=120):
    deadline = time.time() + timeout
    while scanner.log("qz_monitor").count("restart all app complete") < restarts:
        assert time.time() < deadline, "the monitor did not restart the services"
        time.sleep(0.2)


def test_qz_ux_killed_in_a_project_s_first_seconds_loses_no_record(scanner, survey):
    killed_qz_ux_keeps_the_records(scanner, survey, "qz_ux killed in the first seconds", 0.2, 12)


def test_qz_ux_killed_later_in_a_project_loses_no_record(scanner, survey):
    killed_qz_ux_keeps_the_records(scanner, survey, "qz_ux killed later", 14, 40)


def imu_header_times(scanner, since):
    """When the navigation service took an IMU header for its file, by its log, from `since` on."""
    lines = (line for line in scanner.log("qz_nav").splitlines() if line.endswith(": imr record head"))
    times = (datetime.strptime(line[:LOG_TIME_CHARS], LOG_TIME).timestamp() for line in lines)
    return [moment for moment in times if moment >= since - LOG_TIME_STEP_S]


def test_a_power_cut_in_the_first_seconds_of_recording_leaves_readable_files(scanner, survey):
    for n, moment in enumerate(draw("power cut in the first seconds", 0, 12)):
        if n:
            survey.reboot()
        asked = time.time()
        folder = survey.start_project(f"Cut{n}")
        working = time.time()
        sleep_until(working + moment)
        cut = time.time()
        kill(scanner, EVERY_PROCESS)

        # The SLAM service tracks from IMU samples, which flow only once the file has its header.
        headers = imu_header_times(scanner, asked)
        assert headers, "no IMU header before the project worked"
        print(f"cut {cut - working:.2f} s after the start, {cut - headers[0]:.2f} s after the header")
        files = imr_files(folder)
        header_written = cut > headers[0] + HEADER_WRITTEN_S
        if header_written:
            assert len(files) == 1, f"{files} {cut - headers[0]:.2f} s after the IMU header"
        for path in files:
            size = path.stat().st_size
            if size or header_written:
                assert size >= IMR_HEADER_BYTES, f"{path} holds {size} bytes"
            assert (size - IMR_HEADER_BYTES) % IMR_RECORD_BYTES == 0
        if any(path.stat().st_size > IMR_HEADER_BYTES for path in files):
            Recording(folder).imu_counts()
