"""The web configuration API, started by a deployment of its own, against curl; the test answers
in the place of qz_ux and qz_nav."""

import json
import os
import struct
import subprocess
import threading
from pathlib import Path

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

from services.qz_core.ftest.tests.station import port_is_open
from sim.rig.bus import is_registered
from sim.rig.waiting import wait_until

KEY = bytes(range(32))
BAD_ARGUMENT, FAILED, TIMEOUT = 0x01030503, 0x01030002, 0x01030004
SSID = "S" * 32


def curl(path, *options):
    result = subprocess.run(
        ["curl", "-s", "-w", "\n%{http_code}", *options, f"http://127.0.0.1{path}"],
        capture_output=True, text=True, check=True)
    body, status = result.stdout.rsplit("\n", 1)
    return int(status), json.loads(body) if body.startswith("{") else body


def post(path, body):
    return curl(path, "-X", "POST", "-H", "Content-Type: application/json", "-d", json.dumps(body))[1]


def provision():
    conf = Path("/data/app/conf/qz_core.json")
    lines = [l for l in conf.read_text().splitlines() if not l.lstrip().startswith("//")]
    values = json.loads("".join(lines))
    values["web"]["deviceInfoKey"] = KEY.hex()
    conf.write_text(json.dumps(values))
    info = {"deviceInfo": {"devType": "Scanner X", "SN": "S26001", "PN": "P-9", "customWeb": 0}}
    vector = os.urandom(12)
    Path("/config/device_info.enc").write_bytes(
        vector + AESGCM(KEY).encrypt(vector, json.dumps(info).encode(), None))
    www = Path("/data/web/www")
    www.mkdir(parents=True)
    (www / "index.html").write_text("<html>page</html>")
    (www / "dev-traits.js").write_text("export default {\n  devName: 'Old',\n};\n")
    Path("/update").mkdir()


def answer_commands(bus, stop):
    """Answers every command but "save IMU log"; returns the commands heard."""
    heard = []

    def run():
        while not stop.is_set():
            for payload in bus.heard("WEB_CMD")[len(heard):]:
                command, value, channel = struct.unpack_from("<iB3xi", payload)
                heard.append((command, value, channel))
                if command == 4:
                    continue
                result = 6 if command == 5 else 0
                bus.publish("WEB_CMD_ACK", struct.pack("<i4xiB32s19x", command, result, 1,
                                                       SSID.encode()))
            stop.wait(0.01)

    threading.Thread(target=run, daemon=True).start()
    return heard


def test_the_web_api_answers_curl_on_every_route(scanner):
    provision()
    bus = scanner.bus
    scanner._spawn("qz_web_host", lambda: port_is_open(80) and is_registered("qz_core"))
    stop = threading.Event()
    heard = answer_commands(bus, stop)
    try:
        assert curl("/version")[1] == {"web_version": "v0.2", "api_version": "v0.2", "__rc__": 0}
        Path("/sw/version.txt").write_text("1.0.1.0-rc2 (build 7)\n2026-01-15\n")
        assert curl("/system-info")[1] == {
            "dev_name": "Scanner X", "sn": "S26001", "pn": "P-9", "fw_ver": "1.0.1.0", "__rc__": 0}
        assert "devName: 'Scanner X'" in Path("/data/web/www/dev-traits.js").read_text()
        assert curl("/index.html") == (200, "<html>page</html>")

        for path in ("/gnss-blh", "/imu-calib-progress", "/imu-calib-status"):
            assert curl(path)[1] == {"__rc__": FAILED}
        bus.publish("BLH", struct.pack("<3d2Id2I3dfI5f2B2x", 0.5, 0.25, 10, 4, 2300, 3.5, 0, 50,
                                       28.6, 14.3, 9.5, 1.5, 7, 0.1, 0.2, 0.3, 1.0, 0.0, 30, 25))
        bus.publish("IMU_CALIB_STATUS", struct.pack("<i132x", 1))
        bus.publish("NAV_NOTIFY", bytes(77) + b"\1\2\1" + bytes(4))
        position = wait_until(lambda: curl("/gnss-blh")[1].get("SVs") and curl("/gnss-blh")[1],
                              "the position")
        assert (position["lat"], position["week"], position["solnSVs"]) == (28.6, 2300, 25)
        progress = wait_until(lambda: curl("/imu-calib-progress")[1].get("imu"), "the progress")
        assert progress == [0.0] * 7 and curl("/imu-calib-progress")[1]["result"] == 1
        assert wait_until(lambda: curl("/imu-calib-status")[1]["__rc__"] == 0, "the status")
        assert curl("/imu-calib-status")[1] == {"calib_state": 1, "current_status": 2,
                                               "ready_to_calib": 1, "__rc__": 0}

        for body in ({"mode": 3}, {"mode": 257}, {"mode": "0"}, {}):
            assert post("/imu-calib-mode", body) == {"__rc__": BAD_ARGUMENT}
        assert post("/imu-calib-save-data", {}) == {"__rc__": BAD_ARGUMENT}
        assert heard == []
        assert post("/imu-calib-mode", {"mode": 0}) == {"__rc__": 0}
        assert post("/imu-calib-save-data", {"enable": 1}) == {"__rc__": 0}
        assert post("/imu-calib-save-log", {"enable": 1}) == {"__rc__": TIMEOUT}
        assert post("/set-wifi", {"channel": 36, "mode": 1}) == {"__rc__": 0}
        assert post("/set-wifi-pwd", {"isPwdSet": 1}) == {"__rc__": 0}
        assert curl("/check-wifi-pwd")[1] == {"isPwdSet": 1, "__rc__": 0}
        assert curl("/wifi-info")[1] == {"channel": 6, "mode": 1, "ssid": SSID, "__rc__": 0}
        assert post("/reboot", {}) == {"__rc__": 0}
        assert heard == [(2, 0, 0), (3, 1, 0), (4, 1, 0), (6, 1, 36), (5, 0, 0), (1, 0, 0)]

        Path("/tmp/fw.bin").write_bytes(b"firmware")
        upload = ["-X", "POST", "-F"]
        assert curl("/firmware_update_set.cmd", "-X", "POST")[0] == 400
        assert curl("/firmware_update_set.cmd", *upload, "f=@/tmp/fw.bin;filename=..")[0] == 400
        assert os.listdir("/update") == []
        assert curl("/firmware_update_set.cmd", *upload, "f=@/tmp/fw.bin;filename=../a/fw.bin") == (
            200, {"__rc__": 200})
        assert Path("/update/fw.bin").read_bytes() == b"firmware"
        wait_until(lambda: len(heard) == 7, "the reboot after the upload")
        assert heard[-1] == (1, 0, 0)
    finally:
        stop.set()
