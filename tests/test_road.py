"""The road of a project on the whole device, as the demo travels it, and projects one after the
other."""

import json

from sim.demo.road import Road, missed_targets
from sim.rig.survey import PROJECTS, Survey
from sim.rig.waiting import wait_until
from tests.card import check_map, check_recording

MAP_TIMEOUT_S = 400


def states(scanner):
    """The states that qz_ux has gone through, in its log's words."""
    lines = scanner.log("qz_ux").splitlines()
    return [line.split(" --> ")[1] for line in lines if "system status: " in line]


def wait_for_state(scanner, state, count, timeout=MAP_TIMEOUT_S):
    wait_until(lambda: states(scanner).count(state) >= count, f"qz_ux in {state} {count}×", timeout)


def test_the_road_meets_its_targets(scanner):
    report = Road(scanner).travel()
    assert not missed_targets(report), json.dumps(report)
    assert report["files_uploaded"] > 20


def test_two_projects_in_a_row_and_one_by_the_power_key_alone(scanner):
    # The truth knows only the walk that was started last, so each map is judged before the next.
    survey = Survey(scanner, "room")
    survey.power_on()
    folders = []
    for name in ("First", "Second"):
        folders.append(survey.start_project(name))
        survey.walk()
        survey.stop_project()
        check_recording(folders[-1])
        check_map(folders[-1])
    survey.app.close()

    survey.press_key(long=True)
    wait_for_state(scanner, "capture", 3, timeout=180)
    (folder,) = set(PROJECTS.iterdir()) - set(folders)
    survey.walk()
    survey.press_key(long=True)
    wait_for_state(scanner, "wait close", 3)
    wait_for_state(scanner, "ready", 4)
    check_recording(folder)
    check_map(folder)
    for earlier in folders:
        check_recording(earlier)
