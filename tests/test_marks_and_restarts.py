"""Control points marked during a project, then the device restarted or its power cut at moments
drawn from a printed seed. A restart closes the project as a stop would; a power cut keeps every
mark that the app was told is kept."""

import subprocess
import time

from sim.app import State, UploadStatus
from sim.demo.measure import Recording
from sim.rig.store import ObjectStore
from sim.rig.survey import BOOT_TIMEOUT_S
from tests.card import check_recording
from tests.moments import draw
from tests.test_bad_days import EVERY_PROCESS, kill

# The solver has a pose to mark by well before this.
MARK_AFTER_M = 2
# After the last mark; the information file's periodic update comes only after 30 s of capture.
RESTART_WITHIN_S = 15
# After the folder was measured only the information file's own rewrite changes it.
FILE_SIZE_SLACK_BYTES = 64 << 10


def mark_points(app):
    """Marks three points and removes the first; returns the answers of those that the app was told
    are kept, in their order."""
    answers = {}
    for sequence in ("P1", "P2"):
        answers[sequence] = app.add_control_point(sequence)
    assert app.delete_control_point("P1") == 0
    answers["P3"] = app.add_control_point("P3")
    assert [answer.result for answer in answers.values()] == [0, 0, 0], answers
    return [answers["P2"], answers["P3"]]


def check_marks(folder, kept):
    """The card holds a line for each kept point, in order, with the position that the app was told."""
    lines = (folder / "GPS/Ctrl/ctrl.point").read_bytes().decode().split("\r\n")
    assert lines[-1] == "", lines
    assert [line.split(",")[0] for line in lines[:-1]] == [answer.sequence for answer in kept]
    for line, answer in zip(lines, kept):
        assert line.endswith(f",{answer.x:.6f} {answer.y:.6f} {answer.z:.6f}"), (line, answer)


def recorded_bytes(folder):
    """What the information file's size counts: all but the logs and the map."""
    command = ["du", "-sk", "--exclude=inf.zip", "--exclude=SLAM_DATA", "--exclude=PairedCtrl.ctrl"]
    listed = subprocess.run([*command, folder], capture_output=True, text=True, check=True).stdout
    return 1024 * int(listed.split()[0])


def restart_by_script(app):
    """What qz_nav runs when the IMU is lost, and the monitor when qz_ux is gone. Returns whether
    the project was still open when qz_ux ended."""
    subprocess.run(["/data/sbin/restart.sh"], check=True)
    return True


def restart_by_app(app):
    """The app's restart asks for a stop, and restarts the services while the map is made."""
    assert app.request("slam_reset_app").result == 0
    return False


def test_a_restart_during_a_project_after_a_mark_closes_it_as_a_stop_would(scanner, survey):
    folders = []
    cases = [("restart.sh", restart_by_script), ("the app's restart", restart_by_app)]
    moments = [(restart, moment) for case, restart in cases
               for moment in draw(f"restart by {case} after a mark", 0, RESTART_WITHIN_S)]  # fmt: skip
    for n, (restart, moment) in enumerate(moments):
        folder = survey.start_project(f"Restarted{n}")
        folders.append(folder)
        survey.set_off()
        survey.wait_for_distance(MARK_AFTER_M)
        kept = mark_points(survey.app)
        time.sleep(moment)
        shown = survey.app.wait_for("slam_project_basic_info")
        open_at_the_end = restart(survey.app)
        assert survey.app.wait_closed(BOOT_TIMEOUT_S)
        survey.connect()
        survey.app.wait_state(State.READY, BOOT_TIMEOUT_S)

        check_marks(folder, kept)
        check_recording(folder)
        info = Recording(folder).info
        assert info["WorkingTime"] >= shown.workTime > 0, (info, shown)
        assert info["WorkingMil"] >= shown.mil - 0.01, (info, shown)
        # A stop measures the folder before the recorders have written their last data.
        recorded = recorded_bytes(folder)
        low = recorded - FILE_SIZE_SLACK_BYTES if open_at_the_end else 0
        assert low < info["FileSize"] <= recorded + FILE_SIZE_SLACK_BYTES, (info, recorded)
        assert (folder / "INFO/inf.zip").stat().st_size > 0
        assert all("ended with" not in crash for crash in scanner.crashes()), scanner.crashes()

    # The next start worked above; a project that a restart closed goes up as a stopped one does.
    if survey.walk_end:
        survey.finish_walk()
    store = ObjectStore()
    survey.start_upload(store, folders[0])
    assert survey.wait_for_upload() == UploadStatus.COMPLETED
    assert store.differences(folders[0], folders[0].name) == []


def test_a_power_cut_after_a_mark_keeps_every_mark_that_the_app_was_told_is_kept(scanner, survey):
    for n, moment in enumerate(draw("power cut after a mark", 0, 2)):
        if n:
            survey.reboot()
        folder = survey.start_project(f"Cut{n}")
        survey.set_off()
        survey.wait_for_distance(MARK_AFTER_M)
        kept = mark_points(survey.app)
        time.sleep(moment)
        kill(scanner, EVERY_PROCESS)
        check_marks(folder, kept)
