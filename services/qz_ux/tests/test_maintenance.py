"""The card, the logs, restarts, Wi-Fi and upload mode."""

import hashlib
import json
import os
import stat
import struct
import subprocess
from pathlib import Path

from services.qz_ux.tests.device import all_logs, start_service, start_with_app
from sim.app import BLUETOOTH_ADDRESS, App, State, UploadAction
from sim.rig.projects import text
from sim.rig.waiting import wait_until

ARCHIVE_PASSWORD = "tivmu-kqbe"
STAND_INS = Path("/run/stand-ins")


def unzip(archive, password=ARCHIVE_PASSWORD):
    command = ["unzip", "-p", "-P", password, archive]
    return subprocess.run(command, capture_output=True, text=True).stdout


def log_everything():
    Path("/log/.dbg_trace_lvls_qz_ux").write_text("qz_ux 20\n")


def test_the_start_up_serves_the_card_and_the_navigation_service(scanner):
    for index, day in enumerate(("0228", "0229", "0301", "0302", "0303"), 1):
        Path("/log/qz_nav").mkdir(exist_ok=True)
        Path(f"/log/qz_nav/qz_nav_{index}_2024{day}.log").write_text(day)
    for trigger in ("getlog_20240301", "getlog_2024030*", "getlog"):
        Path("/tfcard", trigger).touch()
    Path("/tfcard/S260001_config").mkdir()
    Path("/tfcard/S260001_config/fisheye.yaml").write_text("new")
    (STAND_INS / "exfatlabel.output").write_text("SLAM-S260001\n")
    log_everything()
    bus, app = start_with_app(scanner)

    assert sorted(os.listdir("/home/sftp/tfcard")) == ["getlog", "getlog_2024030*", "log_20240301.zip"]
    assert unzip("/tfcard/log_20240301.zip") == "030102290302"
    assert Path("/userconfig/fisheye.yaml").read_text() == "new"

    answer = app.request("slam_log_ctrl", cmd=1, year=2024, month=3, day=3)
    assert (answer.result, unzip(answer.fileName)) == (0, "0303")
    assert unzip(answer.fileName, "guess") == ""
    answer = app.request("slam_log_ctrl", cmd=2)
    assert unzip(answer.fileName).startswith("0303") and "log zip start" in unzip(answer.fileName)
    assert app.request("slam_log_ctrl", cmd=1, year=2020, month=1, day=1).result == 1
    assert "cmd:/data/sbin/zip" in all_logs() and ARCHIVE_PASSWORD not in all_logs()

    pipe = os.open("/tmp/fif_ux_to_data", os.O_RDWR | os.O_NONBLOCK)
    bus.publish("BOARD_CFG_CPLT")
    bus.publish("BOARD_REQ_PARM")
    bus.publish("FT_UX_CMD", struct.pack("<ii", 2, 0))
    assert bus.wait_for("FT_UX_CMD_ACK") == struct.pack("<ii", 2, -1)
    frames = struct.iter_unpack("<" + "4xH22xI4x" * 3 + "4xH22xH4x", os.read(pipe, 4096)[-142:])
    assert next(frames) == (26, 10, 27, 20, 29, 100, 30, 31)


def test_the_card_is_formatted_unless_it_is_in_use(scanner):
    _, app = start_with_app(scanner)
    with open("/tfcard/in use", "w"):
        assert app.request("slam_tfcard_empty").result == 1
    assert not scanner.calls("mkfs.exfat") and os.listdir("/home/sftp/tfcard") == ["in use"]

    assert app.request("slam_tfcard_empty").result == 0
    assert scanner.calls("mkfs.exfat") == [["-n", "SLAM-S260001", "/dev/mmcblk1p1"]]
    assert os.path.samefile("/tfcard", "/home/sftp/tfcard") and not os.listdir("/tfcard")
    for tool in ("mkfs.exfat", "mount"):
        (STAND_INS / f"{tool}.status").write_text("1")
        assert app.request("slam_tfcard_empty").result == 1
        (STAND_INS / f"{tool}.status").unlink()


def test_the_app_restarts_the_services(scanner):
    Path("/data/sbin/restart.sh").write_text('#!/bin/sh\necho "$@" >/tmp/restarted\n')
    _, app = start_with_app(scanner)
    assert app.request("slam_reset_app").result == 0
    assert app.wait_closed()
    marker = Path("/tmp/restarted")
    wait_until(lambda: marker.exists() and marker.read_text() == "skip_app_monitor\n", "the restart")


def test_a_device_without_gnss_takes_its_time_from_the_app(scanner):
    part = Path("/config/hw/part")
    part.write_text(json.dumps(json.loads(part.read_text()) | {"GNSS_MODE": 1}))
    bus, app = start_with_app(scanner)
    name = "slam_set_host_utc_time"
    assert app.request(name, time=1000).result == 1
    assert app.request(name, time=1700000000500).result == 5  # nobody answers
    assert bus.heard("UX_SET_HOST_UTC_TIME") == [struct.pack("<d", 1700000000.5)]

    def set_time():
        bus.clear()
        since = len(app.received[name])
        app.send(name, time=1700000000)
        bus.publish("UX_SET_HOST_UTC_TIME_ACK", bus.wait_for("UX_SET_HOST_UTC_TIME") + bytes(8))
        return app.wait_for(name, since=since).result == 0

    wait_until(set_time, "an answer that is in time")


def test_the_access_point_is_set_only_over_bluetooth(scanner):
    log_everything()
    bus, app = start_with_app(scanner)
    phone = App(BLUETOOTH_ADDRESS)
    name, settings = "slam_wifi_ap_parameter", Path("/userconfig/wifi_ap.conf")
    wanted = {"passwd": "p" * 30 + "!", "channel": 149, "band": 1, "bandWidth": 1}
    assert app.request(name, cmd=0, **wanted).result == 1
    for password in ("short", "two\nlines long", "p" * 32):
        assert phone.request(name, cmd=0, passwd=password).result == 1
    assert app.request(name, cmd=1).channel == 36 and not settings.exists()

    assert phone.request(name, cmd=0, **wanted).result == 0
    assert stat.S_IMODE(settings.stat().st_mode) == 0o600
    assert vars(app.request(name, cmd=1)) == wanted | {
        "cmd": 1, "result": 0, "ssid": "SLAM-S260001", "bssid": "02:56:53:00:00:01\n"}  # fmt: skip
    assert bus.wait_for("UX_REBOOT") == struct.pack("<I", 1_000_000)
    app.wait_state(State.POWERING_OFF)
    wait_until(lambda: scanner.calls("reboot"), "the reboot")
    assert wanted["passwd"] not in all_logs()
    assert phone.request(name, cmd=2).result == 0 and not settings.exists()


def test_an_upload_over_wifi_is_steered_by_bluetooth(scanner):
    log_everything()
    own_password, station_password = "the access point's own password", "s" * 49 + '"'
    Path("/userconfig/wifi_ap.conf").write_text(json.dumps({"WifiPassword": own_password}))
    bus = start_service(scanner)
    phone = App(BLUETOOTH_ADDRESS)
    assert phone.leave_upload_mode() == 1 and phone.upload() == 1

    assert phone.set_upload_network("n" * 32, station_password) == 0
    assert bus.wait_for("UX_UPLOAD_NET_MODE") == b"\0"
    (STAND_INS / "iw.output").write_text("Connected to 02:00:00:00:00:02\n")
    subprocess.run(["ip", "address", "add", "10.0.0.7/24", "dev", "wlan1"], check=True)
    assert phone.enter_upload_mode() == 0
    phone.wait_for("slam_upload_event", lambda event: event.flags == 8)
    bus.wait_for("UX_UPLOAD_MODE_STATUS", lambda mode: mode == b"\1")
    key = hashlib.pbkdf2_hmac("sha1", station_password.encode(), b"n" * 32, 4096, 32)
    assert f"psk={key.hex()}\n" in Path("/etc/wpa_supplicant.conf").read_text()

    assert phone.upload() == 1  # no credential yet
    credential = "".join(f"secret{number:04}" for number in range(55))
    assert phone.send_credential(credential) == 0
    assert phone.request("slam_upload_send_cert", total=2, index=1, cert="stray").result == 1
    assert phone.upload(UploadAction.NEW) == 0
    command = bus.wait_for("UX_UPLOAD_PROJECT_CMD")
    assert (command[0], text(command[4:])) == (1, credential)
    assert len(phone.received["slam_upload_send_cert"]) == 2

    bus.publish("UPLOAD_PROJECT_STATUS", struct.pack("<100sfIB3x", b"yard", 0.5, 9000, 1))
    progress = phone.wait_for("slam_upload_project_progress", lambda progress: progress.status)
    assert (progress.project, progress.progress, progress.speed) == ("yard", 0.5, 9000)

    assert phone.leave_upload_mode() == 0
    scanner.wait_for_log("qz_ux", "wifi ap set success")
    assert f"wpa_passphrase={own_password}\n" in Path("/etc/hostapd.conf").read_text()
    for secret in (own_password, station_password[:19], "secret00"):
        assert secret not in all_logs()
