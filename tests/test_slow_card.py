"""A card that writes slowly, behind a page cache that holds a large unwritten tail, as a board's does
(sim/sandbox/slow_card.cpp). The faults come at moments drawn from a printed seed (tests/moments.py)."""

import json
import re
import subprocess
import time

from sim.app import State
from sim.rig.survey import BOOT_TIMEOUT_S, Survey
from sim.sandbox import slow_card
from tests.card import check_recording
from tests.moments import draw

# From the lidar's count to the capture: the count's own period, and the link.
IN_FLIGHT_PACKETS = 2000


def slow_card_survey(scanner, rate=None):
    # The services inherit it from start.sh, and again from every restart.
    slow_card.put_in(rate)
    survey = Survey(scanner, "room")
    survey.power_on()
    return survey


def test_a_restart_while_the_capture_s_backlog_is_large_on_a_slow_card(scanner):
    """Every packet that the capture took until its SIGTERM is on the card, and so is its digest."""
    survey = slow_card_survey(scanner)
    for n, moment in enumerate(draw("restart on a slow card", 20, 45)):
        folder, _ = survey.walk_into_project(f"Slow{n}", moment)
        sent = scanner.report("lidar")["packets"]
        subprocess.run(["/data/sbin/restart.sh"], check=True)
        survey.connect()
        survey.app.wait_state(State.READY, BOOT_TIMEOUT_S)

        closes = re.findall(r"files (not )?closed", scanner.log("qz_slam"))
        assert closes[n:] == [""], closes
        recording = check_recording(folder, finished=False)
        assert recording.packet_numbers().max() >= sent - IN_FLIGHT_PACKETS
        digests = recording.digests()
        captures = [name for name in digests if name.endswith(".pcap")]
        assert captures and all(digests[name] for name in captures), digests


def listed(folder):
    """The files whose digests the information file lists."""
    info = json.loads((folder / "INFO/info.json").read_text())["info"]
    return [row["FilePath"] for row in info["Md5List"]]


def test_a_capture_s_digest_that_comes_during_the_next_project_stays_its_own(scanner):
    """On a card slower than the lidar the capture's digest comes once its backlog is written, often
    after the next project has begun. A restart during that one leaves every digest in the project
    whose folder holds its file."""
    survey = slow_card_survey(scanner, rate=4e6)
    walks = draw("walk before the next project on a 4 MB/s card", 20, 35)
    restarts = draw("restart into the next project on a 4 MB/s card", 2, 12)
    for n, (walk, restart) in enumerate(zip(walks, restarts)):
        first, _ = survey.walk_into_project(f"Walked{n}", walk)
        survey.stop_project()
        second = survey.start_project(f"Next{n}")
        time.sleep(restart)
        subprocess.run(["/data/sbin/restart.sh"], check=True)
        survey.connect()
        survey.app.wait_state(State.READY, BOOT_TIMEOUT_S)

        for folder in (first, second):
            assert all((folder / path).is_file() for path in listed(folder)), listed(folder)
        assert any(path.endswith(".pcap") for path in listed(first)), listed(first)
        check_recording(first)
        check_recording(second, finished=False)
