"""The sensors' change from the microcontroller's own time to GNSS time, which makes qz_core lock
onto the pulses again and leaves the cameras without a time for some seconds, completes at the
moment of a project's start: the cameras take photos from the project's first second all the same,
also when the microcontroller's answer to the change is lost. A stop or a second start while the
start waits for the time spoils nothing. The moments come from a printed seed (tests/moments.py)."""

import time
from datetime import datetime

from sim.app import Scene, State
from sim.demo.measure import Recording
from sim.rig.survey import BOOT_TIMEOUT_S, COLOUR_AND_RTK, PROJECTS, Survey
from sim.rig.waiting import sleep_until, wait_until
from tests.card import check_recording
from tests.moments import draw

# The cameras picture at every tenth of a second and the service keeps every tenth pair.
PHOTOS_PER_S = 1.0
FIRST_PHOTO_S = 1.5
CAPTURE_S = 12
# The change completes at the second sentence of GNSS time, which comes at least a second after
# its permission: a start asked sooner after that comes before the completion.
SOONER_S = 0.8
# The microcontroller's command that changes its time base, and how long its answers stay lost
# after the permission: one answer, since qz_nav asks again with its next heartbeat, 3 s after the
# first request, and the simulator reads its switches every 50 ms.
SET_TIMED_TYPE = 5
LOST_FROM_S, LOST_TO_S = 0.5, 2.9
# Before this much of its wait, and before the wait is over, the app stops the start.
STOP_FROM_S, STOP_TO_S = 1.0, 4.0
PERMITTED = "ux permit nav to config mcu"
COMPLETED = "nav cfg mcu complete"


def log_times(scanner, text):
    """The times of the qz_ux log's lines that hold the text."""
    return [
        datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f").timestamp()
        for line in scanner.log("qz_ux").splitlines()
        if text in line
    ]


def wait_for_line(scanner, text, after):
    return wait_until(lambda: [t for t in log_times(scanner, text) if t > after], f'"{text}"')[0]


def nav_log_times(scanner, text):
    return [
        datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f").timestamp()
        for line in scanner.log("qz_nav").splitlines()
        if text in line
    ]


def start_as_the_time_changes(scanner, survey, name, offset):
    """Gives the microcontroller its first fix, and asks for a start `offset` s after the change
    to GNSS time has completed or, when `offset` is negative, -`offset` s after the change was
    permitted and so before it completes. Returns the project's folder, once it has run a while and
    stopped, and the moment of the start."""
    began = time.time()
    scanner.switch("mcu", no_gnss_time=False)
    if offset < 0:
        sleep_until(wait_for_line(scanner, "ux permit nav to config mcu", began) - offset)
    else:
        sleep_until(wait_for_line(scanner, "nav cfg mcu complete", began) + offset)
    asked = time.time()
    folder = survey.start_project(name)
    completed = wait_for_line(scanner, "nav cfg mcu complete", began)
    print(f"{name}: the start asked {asked - completed:+.2f} s after the change completed")
    assert (asked < completed) == (offset < 0), "the start came on the wrong side of the change"
    time.sleep(CAPTURE_S)
    survey.stop_project()
    return folder, asked


def check_photos_from_the_first_second(scanner, folder, asked):
    """Each camera's first photo comes within FIRST_PHOTO_S of the state WORKING, and from then on
    at the cameras' rate until the stop."""
    (working,) = [t for t in log_times(scanner, "ux state become to capture") if t > asked]
    (stopped,) = [t for t in log_times(scanner, "#action-project# project stop,") if t > working]
    check_recording(folder)
    for camera, photos in Recording(folder).photo_times().items():
        times = sorted(photos.values())
        assert times, f"{camera} took no photo"
        print(f"{folder.name} {camera}: first photo {times[0] - working:+.2f} s after WORKING")
        assert times[0] - working <= FIRST_PHOTO_S, f"{camera} took its first photo late"
        taken = sum(working <= t <= stopped for t in times)
        assert taken >= (stopped - working - FIRST_PHOTO_S) * PHOTOS_PER_S, (camera, taken)


def test_photos_from_the_first_second_when_the_time_changes_at_the_start(scanner):
    (sooner,) = draw("start before the change completes", 0, SOONER_S, count=1)
    (later,) = draw("start after the change completed", 0, 2, count=1)
    scanner.switch("mcu", no_gnss_time=True)
    survey = Survey(scanner, "room")
    survey.power_on()
    for number, offset in enumerate((-sooner, later)):
        if number:
            scanner.switch("mcu", no_gnss_time=True)
            survey.reboot()
        folder, asked = start_as_the_time_changes(scanner, survey, f"Change{number}", offset)
        check_photos_from_the_first_second(scanner, folder, asked)


def check_no_change_after(scanner, asked, prepared):
    """The start went out after the change of time had completed, with no hold given up."""
    assert not [t for t in log_times(scanner, COMPLETED) if t > prepared]
    assert not [t for t in nav_log_times(scanner, "rmc time:") if t > prepared]
    for timeout in ("ux busy timeout!", "ux time settle timeout!"):
        assert not [t for t in log_times(scanner, timeout) if t > asked], timeout


def test_a_lost_answer_to_the_change_costs_one_more_request_and_no_photo(scanner):
    (lost,) = draw("answers lost after the permission", LOST_FROM_S, LOST_TO_S, count=1)
    (sooner,) = draw("start after the permission", 0, SOONER_S, count=1)
    scanner.switch("mcu", no_gnss_time=True)
    survey = Survey(scanner, "room")
    survey.power_on()

    began = time.time()
    scanner.switch("mcu", no_gnss_time=False, ignore=SET_TIMED_TYPE)
    permitted = wait_for_line(scanner, PERMITTED, began)
    asked = None
    for moment, action in sorted([(permitted + sooner, "start"), (permitted + lost, "answer")]):
        sleep_until(moment)
        if action == "answer":
            scanner.switch("mcu", ignore=0)
        else:
            asked = time.time()
            assert survey.app.start_project("Lost", Scene.INDOOR, COLOUR_AND_RTK) == 0
            assert survey.app.start_project("Second", Scene.INDOOR, COLOUR_AND_RTK) == 1
    survey.app.wait_state(State.WORKING, BOOT_TIMEOUT_S)
    completed = wait_for_line(scanner, COMPLETED, began)
    requests = [t for t in log_times(scanner, PERMITTED) if began < t < completed]
    print(f"answers lost for {lost:.2f} s, the start asked {asked - permitted:+.2f} s after the "
          f"permission; {len(requests)} permissions; the change completed "
          f"{completed - asked:+.2f} s after the start was asked")
    time.sleep(CAPTURE_S)
    survey.stop_project()

    (prepared,) = [t for t in log_times(scanner, "ux state become to prepare") if t > asked]
    (working,) = [t for t in log_times(scanner, "ux state become to capture") if t > asked]
    print(f"the start went out {prepared - asked:.2f} s after it was asked, WORKING after "
          f"{working - asked:.2f} s")
    check_photos_from_the_first_second(scanner, PROJECTS / "Lost", asked)
    check_no_change_after(scanner, asked, prepared)
    assert len(requests) == 2, "a lost answer costs one more request"
    assert not (PROJECTS / "Second").exists()


def test_a_stop_while_a_start_waits_for_the_time_withdraws_it(scanner):
    (sooner,) = draw("start after the permission", 0, SOONER_S, count=1)
    (stop,) = draw("stop after the start", STOP_FROM_S, STOP_TO_S, count=1)
    scanner.switch("mcu", no_gnss_time=True)
    survey = Survey(scanner, "room")
    survey.power_on()

    began = time.time()
    scanner.switch("mcu", no_gnss_time=False)
    sleep_until(wait_for_line(scanner, PERMITTED, began) + sooner)
    asked = time.time()
    assert survey.app.start_project("Withdrawn", Scene.INDOOR, COLOUR_AND_RTK) == 0
    survey.app.wait_state(State.OPENING)
    sleep_until(asked + stop)
    assert survey.app.stop_project() == 0
    stopped = time.time()
    survey.app.wait_state(State.READY)
    settled = wait_for_line(scanner, "ux time stable again after the mcu config", began)
    print(f"the stop came {stopped - asked:.2f} s into the start, which the time would have held "
          f"until {settled - asked:.2f} s")
    assert stopped < settled, "the stop came after the start had gone out"
    assert not log_times(scanner, "ux state become to prepare")
    assert not (PROJECTS / "Withdrawn").exists()

    folder = survey.start_project("After")
    time.sleep(CAPTURE_S)
    survey.stop_project()
    check_photos_from_the_first_second(scanner, folder, stopped)
