"""qz_nav during a project: its share of one core and its heap allocations per IMU sample.

Runs inside scripts/sandbox (scripts/bench does that), with the simulated microcontroller and
receiver, and readers on the pipes that the SLAM service would read. The allocations are counted by
build/benchmarks/liballoc_count.so, loaded into qz_nav alone. Targets: under 10 % of one core, no
allocation per sample."""

import argparse
import mmap
import os
import struct
import time
from pathlib import Path

from services.qz_nav.tests.navigation import READY, RECORDING, Navigation, PipeReader
from sim.rig.scanner import Scanner

SAMPLE_BYTES = 96  # one record of the SLAM service's IMU pipe
COUNT_FILE = "/tmp/qz_nav.allocations"


class Allocations:
    def __init__(self):
        with open(COUNT_FILE, "r+b") as file:
            self._page = mmap.mmap(file.fileno(), 8)

    def count(self):
        return struct.unpack("<q", self._page[:8])[0]


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start_navigation(scanner, position_logs):
    scanner.start_device("mcu")
    scanner.start_device("receiver", position_logs=position_logs)
    library = Path(os.environ["QZ_BUILD"], "benchmarks/liballoc_count.so")
    os.environ |= {"LD_PRELOAD": str(library), "ALLOC_COUNT_FILE": COUNT_FILE}
    try:
        nav = Navigation(scanner)
    finally:
        del os.environ["LD_PRELOAD"], os.environ["ALLOC_COUNT_FILE"]
    nav.wait_for_status(READY)
    nav.switch_to_real_time()
    return nav


def measure(pid, allocations, imu, seconds):
    cpu, count, samples, started = cpu_seconds(pid), allocations.count(), len(imu.data), time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - started
    return (
        (cpu_seconds(pid) - cpu) / elapsed,
        allocations.count() - count,
        (len(imu.data) - samples) // SAMPLE_BYTES,
        elapsed,
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument(
        "--position-logs", action="store_true", help="the receiver also feeds the tilt process"
    )
    arguments = parser.parse_args()
    seconds = arguments.seconds

    scanner = Scanner()
    imu = PipeReader("/data/app/ipc/lidar_imu_fifo")
    PipeReader("/data/app/ipc/slam_rtcm_fifo")
    PipeReader("/data/app/ipc/slam_rftime_fifo")
    nav = start_navigation(scanner, arguments.position_logs)
    pid, allocations = scanner.pid("qz_nav"), Allocations()

    idle_cpu, idle_allocations, _, idle_elapsed = measure(pid, allocations, imu, seconds / 2)
    nav.start_project("benchmark")
    nav.wait_for_status(RECORDING)
    time.sleep(3)  # past the files' opening
    cpu, count, samples, elapsed = measure(pid, allocations, imu, seconds)
    nav.stop_project()
    if crashes := scanner.crashes():
        raise RuntimeError("\n".join(crashes))

    print(f"ready, no project: {idle_cpu:6.1%} of one core, {idle_allocations / idle_elapsed:8.1f} allocations/s")
    print(f"during a project:  {cpu:6.1%} of one core, {count / elapsed:8.1f} allocations/s")
    print(f"IMU samples:       {samples} in {elapsed:.0f} s ({samples / elapsed:.0f} Hz)")
    print(f"allocations:       {count} in the project, {count / max(samples, 1):.4f} a sample")
    print(f"  above idle:      {(count / elapsed - idle_allocations / idle_elapsed) / max(samples / elapsed, 1):.4f} a sample")


if __name__ == "__main__":
    main()
