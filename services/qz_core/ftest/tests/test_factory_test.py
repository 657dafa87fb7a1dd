"""qz_core's factory test against the real qz_ux and qz_camera, with a station written apart."""

import base64
import hashlib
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
    assert not port_is_open(80)  # the web configuration API is not started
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
    newer = Station()
    assert newer.ask("pb,protocol_version?") == "ok,v1.0"
    assert station.connection.recv(10) == b""  # the newest client wins
    station = newer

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
    assert station.ask("pb,reboot=") == "error,failed"  # qz_ux refuses while a project runs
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


def sealed_password(public_key, plain):
    """What the station sends: an ephemeral P-256 point, then AES-256-GCM under the ECDH secret."""
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM

    ephemeral = ec.generate_private_key(ec.SECP256R1())
    digest = hashes.Hash(hashes.SHA256())
    digest.update(ephemeral.exchange(ec.ECDH(), public_key))
    vector = os.urandom(12)
    point = ephemeral.public_key().public_bytes(
        serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
    return base64.b64encode(point + vector + AESGCM(digest.finalize()).encrypt(vector, plain, None))


def provision_root_password_key():
    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric import ec

    key = ec.generate_private_key(ec.SECP256R1())
    Path("/config/hw/root_pwd_key.pem").write_bytes(key.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
        serialization.NoEncryption()))
    return key.public_key()


def fake_tool(name, output):
    """A tool of the card that prints what a real card would give."""
    tool = Path("/opt/stand-ins", name)
    tool.write_text(f"#!/bin/sh\ncat <<'END'\n{output}\nEND\n")
    tool.chmod(0o755)


def root_hash():
    return Path("/etc/shadow").read_text().splitlines()[0].split(":")[1]


def test_the_station_commands_answer_as_given(scanner):
    settings(batteryPartNumber="BP-7")
    public_key = provision_root_password_key()
    Path("/etc/shadow").write_text("root:*:19000:0:99999:7:::\nguest:!:19000::::::\n")
    project = PROJECTS / "P1/GPS/Rover"
    project.mkdir(parents=True)
    (project / "a_M.mot").write_bytes(bytes(20) + struct.pack("<12xf4x", 12.5) + bytes(5))
    cpufreq = Path("/sys/devices/system/cpu/cpu0/cpufreq")
    cpufreq.mkdir(parents=True, exist_ok=True)
    (cpufreq / "scaling_cur_freq").write_text("1416000\n")
    station = start_core(scanner)
    bus = start_service(scanner)
    assert {r: station.ask(r) for r in ("ts,angle?P1", "ts,ddr_test=")} == dict.fromkeys(
        ("ts,angle?P1", "ts,ddr_test="), "error,unknown")
    assert station.ask("pb,factory=1") == "ok"
    Path("/etc/hostapd.conf").write_text("ignore_broadcast_ssid=0\n\nssid=AP1\ninterface=wlan0\n")
    part = Path("/config/hw/part").read_bytes()
    device_id = str(0x604B26F8)
    table = {
        "ts,angle?P1": r"ok,12\.500000",
        "ts,angle?": "error,failed",
        "ts,angle?../P1": "error,failed",
        "ts,battery_info?": "ok,na,na",
        "ts,sw_ver?": r"ok,\d+\.\d+\.\d+(\.\d+)?",
        "ts,tfcard_info?": r"ok,\d+,\d+",
        "ts,ssid?": "ok,AP1",
        "ts,cpu_info?0": r"ok,\d+,1416",
        "ts,cpu_info?8": "error,failed",
        "ts,ram_info?": r"ok,\d+,\d+",
        "ts,mfg_ver?": "ok,VS-1",
        "ts,mcu_status?": "ok,[01],[01]",
        "ts,imu_status?": "ok,[01]",
        "ts,mcu_boot_ver?": "ok,na,na",
        "ts,error_code?": r"ok,\d+(,\d+){9}",
        "ts,sys_vol?": "ok,0,0,0",
        "ts,battery_status?": "ok,na,na,na",
        "ts,delay_prj_stop?": "ok,-1",
        "ts,imu_model?": "ok,0",
        "ts,device_id?": f"ok,{device_id}",
        "ts,sig_count?": "ok,1",
        "ts,sig_info?0": f"ok,STD,{hashlib.sha256(part).hexdigest()},{device_id}",
        "ts,sig_info?1": "error,failed",
        "ts,algorithm_type?": "ok,STD",
        "ts,calibration_file_exist?": "ok,0,1",
        "ts,tfcard_type?": "ok,na,,na",
        "ts,unlock_config=": "ok",
        "ts,motor_run=abc": "error,invalid_param",
        "ts,motor_stop=": "error,timeout",
        "ts,delay_shutdown=0": "error,invalid_param",
        "ts,delay_shutdown=abc": "error,invalid_param",
        "ts,delay_shutdown=60": "ok",
        "ts,delay_shutdown?": "ok,(60|59)",
        "ts,cancel_delay_shutdown=": "ok",
        "ts,delay_prj_stop=10": "error,failed",
        "ts,slipring_work_time=abc": "error,invalid_param",
        "ts,slipring_work_time=100": "ok",
        "ts,work_info_reset=": "ok",
        "ts,ssid=": "error,invalid_param",
        "ts,ssid=" + "s" * 33: "error,invalid_param",
        "ts,ssid=a\nb": "error,invalid_param",
        "ts,ssid=New & 'AP'/2": "ok",
        "ts,sig_cer=1,ABC": "error,invalid_param",
        "ts,sig_cer=0": "error,invalid_param",
        "ts,map_cer=": "error,invalid_param",
        "ts,map_test=2,10.5,45.2": "error,invalid_param",
        "ts,map_test=1,10.5,45.2": "error,failed",
        "ts,host_utc_time=1388534399": "error,invalid_param",
        "ts,host_utc_time=1.7e9x": "error,invalid_param",
        "ts,host_utc_time=1.7e9 ": "error,unsupported,host_result=2",
        "ts,tfcard_speed=513,1": "error,invalid_param",
        "ts,tfcard_speed=1,3": "ok",
        "pb,test_status?ddr": "error,unsupported",
        "pb,cancel_test=ddr": "error,unsupported",
        "ts,root_pwd=": "error,invalid_param",
    }
    answers = {request: station.ask(request) for request in table}
    assert {r: a for r, a in answers.items() if not re.fullmatch(table[r], a)} == {}
    assert Path("/etc/hostapd.conf").read_text() == (
        "ssid=New & 'AP'/2\nignore_broadcast_ssid=0\n\ninterface=wlan0\n")
    wait_until(lambda: station.ask("pb,test_status?tfcard_speed").startswith("ok,pass,100.000,"),
               "the card's speed")
    assert not Path("/tfcard/speedtest.bin").exists()

    assert not Path("/run/tee/oem_ns_otp").exists()
    assert station.ask("ts,sig_cer=0,CERT-1 rest") == "ok"
    assert Path("/userconfig/hw/part.crt").read_text() == "CERT-1"
    assert Path("/run/tee/oem_ns_otp").read_bytes()[0] == 1
    assert station.ask("ts,map_cer=MAP CERT") == "ok"
    assert Path("/userconfig/geofence/map.crt").read_text() == "MAP CERT"

    bus.publish("PWR_NOTIFY", struct.pack("<32xb3xiI12x4xH22x", 87, -250, 12400, 5000))
    wait_until(lambda: station.ask("ts,battery_info?") == "ok,BP-7,5000", "the battery")
    assert station.ask("ts,battery_status?") == "ok,87,12400,-250"

    password = "Kq7!mZ2#pX9s"
    before = root_hash()
    for plain in (b"QZPW" + password.encode() + b"XXXX", b"QZPW" + b"short" + b"PWQZ"):
        assert station.ask("ts,root_pwd=" + sealed_password(public_key, plain).decode()) == (
            "error,failed")
    assert station.ask("ts,root_pwd=bm90IHNlYWxlZA==") == "error,failed"
    assert root_hash() == before
    sealed = sealed_password(public_key, b"QZPW" + password.encode() + b"PWQZ").decode()
    assert station.ask("ts,root_pwd=" + sealed) == "ok"
    hashed = root_hash()
    salt = hashed.rsplit("$", 1)[0].split("$", 2)[2]
    checked = subprocess.run(["openssl", "passwd", "-6", "-salt", salt, password],
                             capture_output=True, text=True, check=True).stdout.strip()
    assert hashed == checked
    assert Path("/etc/shadow").read_text().splitlines()[1] == "guest:!:19000::::::"
    logs = "".join(p.read_text(errors="replace") for p in Path("/log").rglob("*.log"))
    assert password not in logs and sealed not in logs

    fake_tool("blkid", '/dev/mmcblk1p1: SEC_TYPE="msdos" LABEL_FATBOOT="BOOT" LABEL="DATA" '
              'TYPE="exfat" PARTLABEL="p1"')
    fake_tool("dumpexfat", "Volume label                 DATA\nCluster size                 32768")
    assert station.ask("ts,tfcard_type?") == "ok,DATA,exfat,32768"
    fake_tool("blkid", '/dev/mmcblk1p1: UUID="1-2" TYPE="vfat"')
    assert station.ask("ts,tfcard_type?") == "ok,na,vfat,na"

    kept = sorted(os.listdir("/userconfig"))
    subprocess.run(["mount", "-t", "tmpfs", "config", "/config"], check=True)
    with open("/config/busy", "w"):
        assert station.ask("pb,renovation=") == "error,failed"
    assert scanner.calls("mkfs.ext4") == [] and sorted(os.listdir("/userconfig")) == kept
    subprocess.run(["umount", "/config"], check=True)
    Path("/etc/shadow_flag").touch()
    Path("/userconfig/extra").mkdir()
    assert station.ask("pb,renovation=") == "ok"
    assert scanner.calls("mkfs.ext4") == [["-F", "/dev/disk/by-partlabel/config"]]
    assert not Path("/userconfig/extra").exists() and not Path("/etc/shadow_flag").exists()


def test_the_lidar_queries_go_through_qz_slam(scanner):
    scanner.switch("world", place="room")
    scanner.start_device("lidar")
    station = start_core(scanner)
    bus = start_service(scanner)
    scanner.start_service("qz_slam")
    bus.wait_for("LSLAM_READY", timeout=120)
    assert station.ask("pb,factory=1") == "ok"
    wait_until(lambda: station.ask("ts,laser_sn?") == "ok,SIM-LIDAR-00000042", "the lidar")
    assert re.fullmatch(r"ok,192\.168\.0\.128,[\d.]+,600,\d+,2", station.ask("ts,laser_config?"))
    assert re.fullmatch(r"ok,\d", station.ask("ts,laser_state?"))
    assert all(station.ask(f"ts,{name}?").startswith("ok,") for name in ("laser_hw", "laser_sw"))

    bus.publish("PWR_POWERDOWN", b"\1")
    wait_until(lambda: station.ask("ts,laser_sn?") == "error,failed", "the lidar to count as off")
    assert station.ask("ts,laser_state?") == "ok,2"
