"""The share of one core that the running qz_slam program takes with no project, while the simulated
lidar streams its packets in real time (900 per turn at 600 rpm) and the service watches them.

Runs inside scripts/sandbox (scripts/bench does that). Target: under 10 %. Also prints the
program's peak memory."""

import argparse
import os
import re
import time
from pathlib import Path

from sim.rig import projects
from sim.rig.scanner import Scanner

READY = 1
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of every thread of the process so far."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=20)
    seconds = parser.parse_known_args()[0].seconds

    scanner = Scanner()
    scanner.switch("world", place="room")
    scanner.start_device("lidar")
    bus = scanner.bus
    scanner.start_service("qz_slam")
    bus.wait_for("LSLAM_READY", timeout=120)
    projects.wait_for_status(bus, "LSLAM_NOTIFY", READY)
    pid = scanner.pid("qz_slam")

    before, began = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    share = (cpu_seconds(pid) - before) / (time.monotonic() - began)
    memory = Path(f"/proc/{pid}/status").read_text()
    peak_kib = int(re.search(r"VmHWM:\s*(\d+)", memory)[1])
    print(f"qz_slam without a project: {100 * share:.1f} % of a core over {seconds:.0f} s "
          f"(target < 10 %), peak memory {peak_kib / 1024:.0f} MiB")  # fmt: skip


if __name__ == "__main__":
    main()
