"""The sensors' change from the microcontroller's own time to GNSS time, which makes qz_core lock
onto the pulses again and leaves the cameras without a time for some seconds, completes at the
moment of a project's start: the cameras take photos from the project's first second all the same.
The moments come from a printed seed (tests/moments.py)."""

import time
from datetime import datetime

from sim.demo.measure import Recording
from sim.rig.survey import Survey
from sim.rig.waiting import wait_until
from tests.card import check_recording
from tests.moments import draw

# The cameras picture at every tenth of a second and the service keeps every tenth pair.
PHOTOS_PER_S = 1.0
FIRST_PHOTO_S = 1.5
CAPTURE_S = 12
# The change completes at the second sentence of GNSS time, which comes at least a second after
# its permission: a start asked sooner after that comes before the completion.
SOONER_S = 0.8


def log_times(scanner, text):
    """The times of the qz_ux log's lines that hold the text."""
    return [
        datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f").timestamp()
        for line in scanner.log("qz_ux").splitlines()
        if text in line
    ]


def wait_for_line(scanner, text, after):
    return wait_until(lambda: [t for t in log_times(scanner, text) if t > after], f'"{text}"')[0]


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.time()))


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
