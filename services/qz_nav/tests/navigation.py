"""qz_nav with its two simulated devices, and stand-ins for the services around it."""

import json
import os
import struct
import threading
import zlib
from pathlib import Path

from sim.rig.waiting import wait_until

READY, RECORDING = 1, 3
ALL_CONSTELLATIONS = 0x1F

# The types of the frames between qz_nav and qz_ux.
GGA, BLH, TIME, POSINFO, CALIBRATION_STATUS, TILT_REPLY = 1, 11, 12, 16, 17, 19
CORRECTIONS, CALIBRATION_MODE, SAVE_IMU, TILT_PARAMETERS = 20, 21, 22, 24
ANGLE_MASK, RESET_EPHEMERIDES, POSITION_DIVIDER, BOARD_PARAMETER = 26, 28, 29, 30


def open_pipe(path):
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    try:
        os.mkfifo(path)
    except FileExistsError:
        pass
    return os.open(path, os.O_RDWR)


class PipeReader:
    """Collects what comes through a named pipe, except while `reading` is cleared."""

    def __init__(self, path):
        self.data = bytearray()
        self.reading = threading.Event()
        self.reading.set()
        threading.Thread(target=self._read, args=(open_pipe(path),), daemon=True).start()

    def _read(self, pipe):
        while self.reading.wait():
            self.data += os.read(pipe, 65536)


class Navigation:
    """Starts the service; the devices are the test's to start."""

    def __init__(self, scanner, gnss=True):
        part = Path("/config/hw/part")
        part.write_text(json.dumps(json.loads(part.read_text()) | {"GNSS_MODE": int(not gnss)}))
        self.scanner = scanner
        self.bus = scanner.bus
        self._to_nav = open_pipe("/tmp/fif_ux_to_data")
        self._from_nav = PipeReader("/tmp/fif_data_to_ux")
        self.send(BOARD_PARAMETER, struct.pack("<H", ALL_CONSTELLATIONS))
        scanner.start_service("qz_nav")

    def send(self, kind, payload):
        frame = struct.pack("<3sBH2xH18x", b"\xaa\x44\x12", 28, kind, len(payload)) + payload
        crc = zlib.crc32(frame, 0xFFFFFFFF) ^ 0xFFFFFFFF
        os.write(self._to_nav, frame + struct.pack("<I", crc))

    def received(self, kind):
        """The payloads of that type that qz_ux would have got."""
        data, at, payloads = bytes(self._from_nav.data), 0, []
        while at + 32 <= len(data):
            frame_kind, size = struct.unpack_from("<H2xH", data, at + 4)
            if frame_kind == kind and at + 32 + size <= len(data):
                payloads.append(data[at + 28 : at + 28 + size])
            at += 32 + size
        return payloads

    def wait_for_notify(self, where, what):
        """The next status record that satisfies `where`."""
        seen = len(self.bus.heard("NAV_NOTIFY"))
        return wait_until(lambda: list(filter(where, self.bus.heard("NAV_NOTIFY")[seen:])), what)[0]

    def wait_for_status(self, status):
        return self.wait_for_notify(lambda record: record[20] == status, f"status {status}")

    def wait_for_errors(self, bits):
        return self.wait_for_notify(
            lambda record: struct.unpack_from("<I", record, 24)[0] == bits, f"errors {bits:#x}"
        )

    def switch_to_real_time(self):
        self.bus.wait_for("REQ_MCU_CONFIG", lambda request: request == b"\0")
        self.bus.publish("ACK_MCU_CONFIG", b"\0")
        self.bus.wait_for("REQ_MCU_CONFIG", lambda request: request == b"\1")

    def start_project(self, name, start_time="2026-06-30-121535", scene=1):
        folder = Path("/tfcard/ZELTA_ALL", name)
        record = struct.pack("<40s160s3B", start_time.encode(), bytes(folder), scene, 0, 1)
        self.bus.publish("PROJECT_START", record)
        return folder

    def stop_project(self):
        self.bus.publish("PROJECT_STOP", b"\0")

    def wait_for_digest(self, path):
        """The reported MD5 of a file, by its path in the project."""
        report = self.bus.wait_for("MD5_INFO", lambda r: r[:160].rstrip(b"\0") == path.encode())
        return report[160:192].decode()

    def mcu_requests(self):
        """Command and payload of each request but the heartbeats."""
        rows = (line.split(" ") for line in self.scanner.recorded("mcu.requests").decode().splitlines())
        return [(int(command), payload) for command, payload in rows if command != "1"]

    def receiver_commands(self):
        return self.scanner.recorded("receiver.commands").decode().splitlines()
