"""The virtual scanner: starts simulated devices and the real services, and looks at what they do."""

import json
import math
import os
import signal
import subprocess
import time
from pathlib import Path

from sim.rig.bus import APP_IDS, Bus, is_registered
from sim.rig.waiting import wait_until

CONTROL = Path("/run/scanner")
CONSOLE = Path("/log/console")
PROGRAMS = Path("/data/app/bin")


class Scanner:
    """Everything that it starts ends with the sandbox."""

    def __init__(self):
        if not CONTROL.is_dir():
            raise RuntimeError("the virtual scanner runs only inside scripts/sandbox")
        CONSOLE.mkdir(parents=True, exist_ok=True)
        self._processes = {}
        self._bus = None

    # Devices

    def start_device(self, name, **switches):
        """Runs the program sim_<name> and waits for its first report."""
        self.switch(name, **switches)
        report = CONTROL / f"{name}.report.json"
        report.unlink(missing_ok=True)
        namespace = ["nsenter", "--net=/run/netns/lidar"] if name == "lidar" else []
        self._spawn(f"sim_{name}", report.exists, namespace)

    def switch(self, device, **switches):
        """Changes settings or faults of a device, or of the "world"; the others stay."""
        path = CONTROL / f"{device}.json"
        values = self.switches(device)
        values.update({k: int(v) if isinstance(v, bool) else v for k, v in switches.items()})
        path.with_suffix(".new").write_text(json.dumps(values))
        path.with_suffix(".new").replace(path)

    def switches(self, device):
        path = CONTROL / f"{device}.json"
        return json.loads(path.read_text()) if path.exists() else {}

    def report(self, device):
        return json.loads((CONTROL / f"{device}.report.json").read_text())

    def recorded(self, file):
        """What a device has recorded under that name."""
        path = CONTROL / file
        return path.read_bytes() if path.exists() else b""

    def start_walk(self):
        """Lets the surveyor set off in a moment, and returns that time."""
        start = math.ceil(time.time() + 1.0)
        self.switch("world", walk_start=start)
        return start

    # Services

    def start_service(self, name):
        """Runs one service, and the name server if need be, and waits until it receives events."""
        if name != "qz_sys" and not is_registered("qz_sys"):
            self.start_service("qz_sys")
        self._spawn(name, lambda: is_registered(name))

    def start_all_services(self):
        """Runs the device's own start script."""
        subprocess.run(["/data/sbin/start.sh"], check=True)

    @property
    def bus(self):
        """Hears only what is published after its first use."""
        if not self._bus:
            if not is_registered("qz_sys"):
                self.start_service("qz_sys")
            self._bus = Bus()
        return self._bus

    def pid(self, program):
        """The id of the living process of that name, or None."""
        found = subprocess.run(
            ["pgrep", "-x", "-r", "D,R,S,T", program[:15]], capture_output=True, text=True
        ).stdout.split()
        return int(found[0]) if found else None

    def kill(self, program):
        self._processes.pop(program, None)
        pid = self.pid(program)
        os.kill(pid, signal.SIGKILL)
        wait_until(lambda: self.pid(program) != pid, f"the end of {program}")
        if program in APP_IDS:
            wait_until(lambda: not is_registered(program), f"the name server to drop {program}")

    def crashes(self):
        """What was started here and died of a fault, and what a sanitizer has reported."""
        harmless = (None, 0, -signal.SIGKILL, -signal.SIGTERM)
        found = [
            f"{name} ended with {process.returncode}"
            for name, process in self._processes.items()
            if process.poll() not in harmless
        ]
        for path in CONSOLE.iterdir():
            text = path.read_text(errors="replace")
            if any(sign in text for sign in ("Sanitizer:", "runtime error:", "terminate called")):
                found.append(f"{path}:\n{text[-6000:]}")
        return found

    # What they leave behind

    def log(self, category):
        files = sorted(Path("/log", category).glob("*.log"), key=lambda p: int(p.name.split("_")[2]))
        return "".join(path.read_text(errors="replace") for path in files)

    def wait_for_log(self, category, text, timeout=60.0):
        wait_until(lambda: text in self.log(category), f'"{text}" in the {category} log', timeout)

    def calls(self, tool):
        """The argument lists with which a stand-in was run."""
        path = Path("/run/stand-ins/calls")
        rows = [line.split("\t") for line in path.read_text().splitlines()] if path.exists() else []
        return [row[1:] for row in rows if row[0] == tool]

    def log_tails(self, lines=30):
        """The end of every log, for a failure report."""
        return "\n".join(
            f"--- {path}\n" + "\n".join(path.read_text(errors="replace").splitlines()[-lines:])
            for path in sorted(Path("/log").glob("*/*"))
            if path.is_file() and path.stat().st_size
        )

    def _spawn(self, program, is_up, prefix=()):
        with open(CONSOLE / f"{program}.out", "ab") as output:
            process = subprocess.Popen(
                [*prefix, PROGRAMS / program], stdin=subprocess.DEVNULL, stdout=output, stderr=output
            )
        self._processes[program] = process
        wait_until(lambda: process.poll() is not None or is_up(), f"{program} to come up")
        if process.poll() is not None:
            raise RuntimeError(f"{program} ended with {process.returncode} as it started")
