"""qz_core's factory test against the real qz_ux and qz_camera, with a station written apart."""

import json
import os
import re
import struct
import subprocess
import time
from pathlib import Path

from services.qz_core.ftest.tests.station import FileStation, Station, port_is_open
from services.qz_ux.tests.device import start_service
from sim.app import App
from sim.rig.waiting import wait_until

SETTINGS = Path("/data/app/conf/qz_core.json")
SECRET = b"station-secret-7f3a"
PROJECTS = Path("/tfcard/ZELTA_ALL")


def settings(**factory_test):
    lines = [l for l in SETTINGS.read_text().splitlines() if not l.lstrip().startswith("//")]
    values = json.loads("".join(lines))
    values["factoryTest"].update(factory_test)
    SETTINGS.write_text(json.dumps(values))


def start_core(scanner):
    scanner.start_device("pulse")  # the time service's receiver
    scanner.start_service("qz_core")
    return Station()


def factory_set_events(bus):
    return [p[:2] for p in bus.heard("FT_SET") if p[0] == 0]


def test_factory_mode_needs_the_app_link_and_leaves_the_folders_whole(scanner):
    bus = scanner.bus
    station = start_core(scanner)
    began = time.monotonic()
    assert station.ask("pb,factory=1") == "error,timeout"
    assert 2.9 < time.monotonic() - began < 10
    assert not Path("/home/sftp/userconfig").exists()
    table = {
        "pb,sn?": "error,unknown",
        "ts,prj_stop=": "error,unknown",
        "pb,protocol_version?": "ok,v1.0",
        "pb,name?": "ok,Scanner",
        "ts,custom_web?": "ok,0",
        "pb,factory=2": "error,invalid_param",
        "pb,factory=10": "error,invalid_param",
        "pb,factory=0": "ok",
        "pb,nosuch?": "error,unknown",
        "ts,x#1": "error,unknown",
        "xx,name=1": "error,unknown",
    }
    assert {request: station.ask(request) for request in table} == table
    assert re.fullmatch(r"ok,20\d{6}", station.ask("pb,build_date?"))

    start_service(scanner)
    with App():
        assert station.ask("pb,factory=1") == "error,rejected"
    assert factory_set_events(bus) == []
    bus.clear()
    assert station.ask("pb,factory=1") == "ok"
    assert factory_set_events(bus) == [b"\0\1"]
    assert station.ask("pb,factory=1") == "ok"
    assert sorted(os.listdir("/home/sftp/userconfig")) == sorted(os.listdir("/userconfig"))

    sn = station.ask("pb,sn?")
    assert sn.startswith("ok,") and len(sn) > 3
    assert station.ask("ts,system_status?") == "ok,1"
    assert station.ask("ts,delay_shutdown?") == "ok,-1"
    station.send("pb,pn?", "pb,model?")
    answers = sorted(station.receive() for _ in range(2))
    assert answers[0] == "pb,model?\r\nerror,busy" and answers[1].startswith("pb,pn?\r\nok,")

    kept = sorted(os.listdir("/userconfig"))
    with open("/home/sftp/userconfig/current_config.json"):
        bus.clear()
        assert station.ask("pb,factory=0") == "ok"
    assert sorted(os.listdir("/userconfig")) == kept
    assert not Path("/home/sftp/userconfig").exists()
    assert factory_set_events(bus) == [b"\0\0"]
    assert station.ask("pb,sn?") == "error,unknown"


def photo_count(container):
    magic, version, count = struct.unpack_from("<4sBI", container.read_bytes())
    assert magic == b"$CAM"
    return count


def test_the_station_runs_a_project_with_one_photo_per_camera(scanner):
    scanner.start_device("cameras")
    station = start_core(scanner)
    bus = start_service(scanner)
    scanner.start_service("qz_camera")
    bus.wait_for("VSLAM_READY")
    outside = Path("/tfcard/x")
    outside.mkdir()
    assert station.ask("pb,factory=1") == "ok"

    for name in ("../x", "..", ".", "a/b", "n" * 101):
        assert station.ask(f"ts,prj_start=2,{name}") == "error,invalid_param"
    assert outside.is_dir() and not bus.heard("PROJECT_START")
    assert station.ask("ts,prj_start=4,T1") == "error,invalid_param"
    stale = PROJECTS / "T1" / "old"
    stale.mkdir(parents=True)

    bus.clear()
    assert station.ask("ts,prj_start=2,T1") == "ok"
    assert not stale.exists()
    bus.wait_for("PROJECT_START")
    bus.publish("LSLAM_PROJECT_READY")
    wait_until(lambda: station.ask("ts,system_status?") == "ok,4", "the project to run")
    assert station.ask("ts,cam_photoshot=0") == "ok"
    scanner.wait_for_log("qz_camera", "相机2写照片文件成功")
    assert station.ask("ts,prj_stop=") == "ok"
    bus.wait_for("PROJECT_STOP")
    bus.publish("LSLAM_PROJECT_STOP")
    wait_until(lambda: len(bus.heard("MD5_INFO")) >= 2, "both containers")
    cameras = [PROJECTS / f"T1/IMG/Camera{n}/Camera{n}.cam" for n in (1, 2)]
    assert [photo_count(container) for container in cameras] == [1, 1]
    assert station.ask("ts,cam_stop=0") == "error,invalid_param"


def openssl(*arguments, data):
    return subprocess.run(["openssl", "enc", "-aes-256-cbc", "-nopad", *arguments], input=data,
                          capture_output=True, check=True).stdout


def pad(plain):
    padded = plain + b"#"
    return padded + b"*" * (-len(padded) % 16)


def test_the_file_channel_round_trips_through_openssl(scanner):
    settings(fileChannelSecret=SECRET.decode())
    start_core(scanner)
    files = FileStation()
    assert files.ask(4, 0) == (4, 0, b"")
    assert files.authenticate(b"guess") == 152
    assert files.ask(4, 1) == (4, 1, b"")

    assert files.authenticate(SECRET) == 136
    kind, _, key = files.ask(4, 0)
    kind_iv, _, iv = files.ask(4, 1)
    assert (kind, len(key), kind_iv, len(iv)) == (132, 32, 132, 16)
    cipher = ["-K", key.hex(), "-iv", iv.hex()]

    info = Path("/userconfig/device_info.json")
    kind, item, data = files.ask(4, 2)
    assert (kind, item) == (132, 2)
    assert openssl("-d", *cipher, data=data) == pad(info.read_bytes())

    config = Path("/userconfig/current_config.json")
    new = json.dumps({"from": "station"}).encode()
    assert files.ask(2, 4, openssl(*cipher, data=pad(new))) == (130, 4, b"")
    assert config.read_bytes() == new
    wrong = ["-K", os.urandom(32).hex(), "-iv", iv.hex()]
    for data in (openssl(*wrong, data=pad(b'{"a": 1}')), openssl(*cipher, data=pad(b"{not json")),
                 b"", b"x" * 17):
        assert files.ask(2, 4, data) == (146, 4, b"\0")
    assert config.read_bytes() == new
    assert files.ask(4, 3) == (4, 3, b"")

    big = Path("/userconfig/work_info.json")
    big.write_text(json.dumps({"pad": "p" * 40000}))
    assert files.ask(4, 5) == (4, 5, b"")

    files.close()
    files = FileStation()
    assert files.ask(4, 0) == (4, 0, b"")  # authentication held for that connection only
    assert "station-secret" not in scanner.log("qz_core")


def test_without_a_secret_nobody_gets_the_key(scanner):
    start_core(scanner)
    files = FileStation()
    files.connection.sendall(b"FI" + b"\xff" * 70000)  # a stray start, far more than the ring holds
    files.close()
    files = FileStation()
    assert files.ask(6, 0) == (152, 0, b"")
    assert files.ask(8, 0, bytes(32)) == (152, 0, b"")
    assert files.ask(4, 0) == (4, 0, b"")
