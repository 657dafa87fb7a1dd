"""What scripts/demo runs inside the sandbox. The results go to /out."""

import json
import shutil
import sys
from pathlib import Path

from sim.demo.measure import solver_log
from sim.demo.picture import draw_map
from sim.demo.road import PROJECT, Road, StepFailed, missed_targets
from sim.rig.scanner import Scanner

OUT = Path("/out")
# The solver's log, readable.
SOLVER_LOG = "log_slam.log"


def keep(folder, name):
    shutil.copytree(folder, OUT / name, ignore_dangling_symlinks=True)


def main():
    for name in (PROJECT, "log"):
        shutil.rmtree(OUT / name, ignore_errors=True)
    for name in ("map.png", "report.json", SOLVER_LOG):
        (OUT / name).unlink(missing_ok=True)

    road = Road(Scanner())
    try:
        report = road.travel()
    except StepFailed as failure:
        return str(failure)
    finally:
        keep("/log", "log")
        if road.folder:
            keep(road.folder, PROJECT)
            if (road.folder / "SLAM_DATA" / SOLVER_LOG).exists():
                (OUT / SOLVER_LOG).write_bytes(solver_log(road.folder / "SLAM_DATA"))

    draw_map(road.map, OUT / "map.png")
    text = json.dumps(report, indent=2)
    (OUT / "report.json").write_text(text + "\n")
    print(text)
    if missed := missed_targets(report):
        return f"Missed: {'; '.join(missed)}.\nRead {SOLVER_LOG} (the solver's log) first."


sys.exit(main())
