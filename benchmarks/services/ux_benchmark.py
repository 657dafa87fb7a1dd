"""qz_ux at rest: its share of one core once the device is ready and nobody is connected, and then
with the app connected and receiving its status every second.

Runs inside scripts/sandbox (scripts/bench does that). Target: under 2 % of one core."""

import argparse
import time

from services.qz_ux.tests.device import start_service
from sim.app import App
from sim.rig.scanner import Scanner

from benchmarks.services.nav_benchmark import cpu_seconds


def share_of_a_core(pid, seconds):
    cpu, started = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - cpu) / (time.monotonic() - started)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=60)
    seconds = parser.parse_args().seconds

    scanner = Scanner()
    start_service(scanner)
    pid = scanner.pid("qz_ux")
    time.sleep(5)  # past the start-up's checks
    alone = share_of_a_core(pid, seconds)
    app = App()
    time.sleep(3)
    connected = share_of_a_core(pid, seconds)
    if crashes := scanner.crashes():
        raise RuntimeError("\n".join(crashes))

    print(f"qz_ux, ready, no client:   {alone:6.2%} of one core")
    print(f"qz_ux, ready, app linked:  {connected:6.2%} of one core")


if __name__ == "__main__":
    main()
