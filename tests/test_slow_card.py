"""A card that writes slowly, behind a page cache that holds a large unwritten tail, as a board's does
(sim/sandbox/slow_card.cpp). The faults come at moments drawn from a printed seed (tests/moments.py)."""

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


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.time()))


def slow_card_survey(scanner):
    # The services inherit it from start.sh, and again from every restart.
    slow_card.put_in()
    survey = Survey(scanner, "room")
    survey.power_on()
    return survey


def test_a_restart_while_the_capture_s_backlog_is_large_on_a_slow_card(scanner):
    """Every packet that the capture took until its SIGTERM is on the card, and so is its digest."""
    survey = slow_card_survey(scanner)
    for n, moment in enumerate(draw("restart on a slow card", 20, 45)):
        if survey.walk_end:
            survey.finish_walk()
        folder = survey.start_project(f"Slow{n}")
        working = time.time()
        survey.set_off()
        sleep_until(working + moment)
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
