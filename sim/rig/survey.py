"""The whole device, started by its own script, and a surveyor who works it through the app."""

import json
import subprocess
import time
from pathlib import Path

from sim import truth
from sim.app import App, Option, Scene, State, UploadStatus
from sim.rig.waiting import sleep_until, wait_until

PROJECTS = Path("/tfcard/ZELTA_ALL")
COLOUR_AND_RTK = Option.COLOUR | Option.RTK
BOOT_TIMEOUT_S = 180
MAP_TIMEOUT_S = 400
# The modem's network comes up and is probed.
LINK_TIMEOUT_S = 90


class Survey:
    def __init__(self, scanner, place="room", laps=1.0, gnss=True):
        """Plugs the devices in; power_on() starts the software."""
        self.scanner = scanner
        self.app = None
        self.walk_end = None
        part = Path("/config/hw/part")
        part.write_text(json.dumps(json.loads(part.read_text()) | {"GNSS_MODE": int(not gnss)}))
        scanner.switch("world", place=place, laps=laps)
        for device in ("lidar", "mcu", "pulse", "cameras", "battery", *["receiver"] * gnss):
            scanner.start_device(device)

    def power_on(self):
        self.scanner.start_all_services()
        self.connect()
        self.app.wait_state(State.READY, BOOT_TIMEOUT_S)

    def connect(self):
        if self.app:
            self.app.close()
        self.app = App()

    def reboot(self):
        """What a power cycle does to the software: the services end, and start again."""
        subprocess.run(["/data/sbin/stop.sh"], check=True)
        self.power_on()

    def press_key(self, long=False, power_off=False):
        """Presses the power key once: a click, a long press, or long enough to turn it off."""
        counter = "power_offs" if power_off else "long_presses" if long else "clicks"
        pressed = self.scanner.switches("battery").get(counter, 0)
        self.scanner.switch("battery", **{counter: pressed + 1})

    def start_project(self, name, options=COLOUR_AND_RTK):
        """Returns the project's folder once the scanner tracks itself."""
        if result := self.app.start_project(name, Scene.INDOOR, options):
            raise RuntimeError(f"the start was refused with {result}")
        self.app.wait_state(State.WORKING, BOOT_TIMEOUT_S)
        return PROJECTS / name

    def walk_into_project(self, name, seconds):
        """Starts a project once the last walk has ended and sets off. Returns the project's folder
        and the time at which the scanner began to track itself, `seconds` after that time."""
        if self.walk_end:
            self.finish_walk()
        folder = self.start_project(name)
        working = time.time()
        self.set_off()
        sleep_until(working + seconds)
        return folder, working

    def set_off(self):
        """Returns the time at which the walk will end. A walk that is still under way ends first,
        so that the scanner does not leap back to the start."""
        if self.walk_end:
            self.finish_walk()
        self.scanner.start_walk()
        self.walk_end = truth.scene().end
        return self.walk_end

    def walk(self):
        """Sets off and returns at the end of the walk."""
        self.set_off()
        self.finish_walk()

    def finish_walk(self):
        end = self.walk_end
        wait_until(lambda: time.time() > end, "the end of the walk", end - time.time() + 10)

    def wait_for_distance(self, metres):
        """Until the app shows that the scanner has been carried that far."""
        self.app.wait_for("slam_project_basic_info", lambda info: info.mil >= metres, timeout=240)

    def stop_project(self):
        """Returns when the map has been made."""
        if result := self.app.stop_project():
            raise RuntimeError(f"the stop was refused with {result}")
        self.app.wait_state(State.READY, MAP_TIMEOUT_S)

    def start_upload(self, store, folder, **command):
        """The objects' keys begin with the project's name. Returns once the scanner uploads."""
        if result := self.app.enter_upload_mode():
            raise RuntimeError(f"upload mode was refused with {result}")
        # The upload service drops commands that come while it has no usable link.
        self.app.wait_for("slam_system_status", lambda status: status.netStatus == 1,
                          timeout=LINK_TIMEOUT_S)
        credential = store.command(folder, folder.name, **command)
        results = (self.app.send_credential(credential), self.app.upload())
        if any(results):
            raise RuntimeError(f"the credential and the start were answered with {results}")
        self.app.wait_for("slam_upload_project_progress",
                          lambda m: m.status != UploadStatus.IDLE, timeout=LINK_TIMEOUT_S)

    def wait_for_upload(self):
        """Returns the status with which it ends."""
        ends = (UploadStatus.COMPLETED, UploadStatus.FAILED)
        return self.app.wait_for(
            "slam_upload_project_progress", lambda m: m.status in ends, timeout=MAP_TIMEOUT_S
        ).status
