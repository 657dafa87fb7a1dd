"""A card filled to its last byte, and a finished project that nothing touches again. The faults come
at moments drawn from a printed seed (tests/moments.py)."""

import hashlib
import json
import os
import shutil
import subprocess
import time
from pathlib import Path

from sim.app import State
from sim.rig.waiting import wait_until
from tests.card import check_map, check_recording
from tests.moments import draw
from tests.test_bad_days import EVERY_PROCESS, TF_CARD_SPACE_LOW, kill, next_project_works

CARD = Path("/tfcard")
FILLER = CARD / "filler.bin"
# The room's walk takes about this long on the virtual scanner. Its map is made in some 0.4 s, and
# the card fills in some hundredths, so a fill in the first part finds the map still being made.
WALK_S = 25
MAP_S = 0.25
# What the state machine and the map generation need after the card has filled.
SETTLE_S = 400
JOURNAL = "GPS/Time/sync_sensors_events.bin.txt"
# The data files whose digests a project lists once its recorders have stopped: the capture, the
# navigation service's two recordings and the cameras' containers.
RECORDINGS = 5
DATA_FILES = ("SCAN/Scanner1/*.pcap", "GPS/Rover/*_I.imr", "GPS/Rover/*_T.gps", "IMG/Camera*/Camera*.cam")
# The journal's record of the solver's stop.
STOP_SOLVER = 12


def used_bytes():
    return int(subprocess.check_output(["df", "--output=used", "-B1", str(CARD)]).split()[1])


def fill_the_card():
    """Shrinks the card to a little above what is used and fills the rest, so that every write of
    the services finds it full."""
    subprocess.run(["mount", "-o", f"remount,size={used_bytes() + (16 << 20)}", str(CARD)],
                   check=True)  # fmt: skip
    filler = os.open(FILLER, os.O_WRONLY | os.O_CREAT | os.O_APPEND)
    try:
        for size in (1 << 20, 4096, 1):
            try:
                while os.write(filler, bytes(size)):
                    pass
            except OSError:
                pass
    finally:
        os.close(filler)
    assert shutil.disk_usage(CARD).free < 4096


def free_the_card():
    FILLER.unlink()
    subprocess.run(["mount", "-o", "remount,size=64g", str(CARD)], check=True)


def after_the_card_filled(survey, folder, finished):
    """The device has been told and settles in ready; once space is freed, every recorder's digest
    is listed, also those that found no room, and what reached the card can be read."""
    survey.app.wait_for("slam_system_status", lambda s: s.sysErrorCode & TF_CARD_SPACE_LOW, timeout=60)
    survey.app.wait_state(State.READY, SETTLE_S)
    free_the_card()
    survey.app.wait_for("slam_system_status", lambda s: not s.sysErrorCode & TF_CARD_SPACE_LOW, timeout=60)
    # Each recorder reports its file when the project stops, also on a full card; the digests that
    # found no room are written once there is.
    data_files = sorted(str(path.relative_to(folder)) for files in DATA_FILES for path in folder.glob(files))
    assert len(data_files) == RECORDINGS, data_files
    wait_until(lambda: sorted(listed_digests(folder)) == data_files, "the recorders' digests", 30)
    # Each file ends at the first batch that the card did not take, and its digest describes it.
    check_recording(folder, finished=finished)


def test_the_card_filled_during_the_walk(scanner, survey):
    for number, moment in enumerate(draw("card filled during the walk", 2, WALK_S)):
        folder = survey.start_project(f"Full{number}")
        set_off = time.time()
        survey.set_off()
        time.sleep(max(0.0, set_off + moment - time.time()))
        fill_the_card()
        after_the_card_filled(survey, folder, finished=False)
    # The capture's side file found no room, and yet the next projects started.
    assert scanner.log("qz_slam").count("laser pcap stop failed") == 2
    next_project_works(survey)


def listed_digests(folder):
    rows = json.loads((folder / "INFO/info.json").read_text())["info"].get("Md5List", [])
    return [row["FilePath"] for row in rows]


def map_generations(scanner):
    """How many map generations qz_slam has begun, and how many of them have ended."""
    log = scanner.log("qz_slam")
    ended = log.count("stopSolverAndGenerateMap FINISH") + log.count("stopSolverAndGenerateMap failed")
    return log.count("stopSolverAndGenerateMap START"), ended


def test_the_card_filled_during_map_generation(scanner, survey):
    for number, moment in enumerate(draw("card filled during map generation", 0, MAP_S)):
        folder = survey.start_project(f"Full{number}")
        survey.walk()
        assert survey.app.stop_project() == 0
        wait_until(lambda: map_generations(scanner)[0] == number + 1, "the map generation", 120)
        began = time.time()
        time.sleep(moment)
        fill_the_card()
        print(f"the card filled {time.time() - began:.3f} s after the map generation began")
        assert map_generations(scanner) == (number + 1, number), "the map was made before the card filled"
        after_the_card_filled(survey, folder, finished=True)
    next_project_works(survey)


def snapshot(folder):
    """Every file of the folder with the digest of its bytes and its modification time."""
    files = {}
    for path in sorted(folder.rglob("*")):
        if path.is_file():
            with open(path, "rb") as file:
                digest = hashlib.file_digest(file, "md5").hexdigest()
            files[str(path.relative_to(folder))] = (digest, path.stat().st_mtime_ns)
    return files


def journal_types(folder):
    lines = (folder / JOURNAL).read_text().splitlines()
    return [int(line.split()[0]) for line in lines if line.strip()]


def test_a_finished_project_stays_as_it_was(scanner, survey):
    finished = {}
    for number, moment in enumerate(draw("power cut after the map", 0, 10)):
        folder = survey.start_project(f"Finished{number}")
        survey.walk()
        survey.stop_project()
        time.sleep(moment)
        kill(scanner, EVERY_PROCESS)
        survey.reboot()
        assert STOP_SOLVER in journal_types(folder)
        finished[folder] = snapshot(folder)
        for earlier, files in finished.items():
            now = snapshot(earlier)
            changed = sorted(name for name in files.keys() | now.keys() if files.get(name) != now.get(name))
            assert not changed, f"{earlier.name}: {changed}"

    folder = survey.start_project("Next")
    survey.walk()
    survey.stop_project()
    check_map(folder)
    for earlier, files in finished.items():
        assert snapshot(earlier) == files, earlier.name
