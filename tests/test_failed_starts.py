"""Starts that cannot be carried out, on the whole device. The app is told at once with an error
code, and once the cause is gone the next project works without a reboot."""

import time

from sim.app import State
from tests.moments import draw
from tests.test_bad_days import next_project_works

HEART_BEAT = 1
MCU_OFFLINE = 0x1
# The code of a start that the SLAM service could not carry out.
START_FAILED = 21003
# The SLAM service gives the navigation service 5 s for the project's folders; its report, the
# app's status and the close of what the others opened come on top.
ANSWER_S = 15


def refused_at_once(survey, name):
    """Starts a project that the device cannot start; returns the seconds until the app had the
    code and the device was ready again."""
    app = survey.app
    began = time.monotonic()
    assert app.start_project(name) == 0
    app.wait_state(State.OPENING)
    remaining = ANSWER_S - (time.monotonic() - began)
    app.wait_for("slam_error_code", lambda m: START_FAILED in m.codes[:m.count], timeout=remaining)
    told = time.monotonic() - began
    app.wait_state(State.READY, timeout=ANSWER_S)
    return told, time.monotonic() - began


def test_a_start_without_the_navigation_folders_fails_at_once_and_the_next_works(scanner, survey):
    app = survey.app
    # Heartbeats unanswered: qz_nav counts the microcontroller offline and makes no project folders.
    for number, outage_s in enumerate(draw("the microcontroller offline after the starts", 0, 8), 1):
        scanner.switch("mcu", ignore=HEART_BEAT)
        app.wait_for("slam_system_status", lambda s: s.navErrCode & MCU_OFFLINE, timeout=30)
        # The second start shows that the first failure left the SLAM service ready for it.
        for attempt in "ab":
            told, ready = refused_at_once(survey, f"Offline{number}{attempt}")
            print(f"start {number}{attempt}: code after {told:.1f} s, ready after {ready:.1f} s")
        time.sleep(outage_s)
        scanner.switch("mcu", ignore=0)
        app.wait_for("slam_system_status", lambda s: not s.navErrCode & MCU_OFFLINE, timeout=30)
        next_project_works(survey, f"Next{number}")
        codes = app.error_codes()
        assert START_FAILED not in codes, codes
