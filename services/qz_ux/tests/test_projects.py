"""Projects from their start to their removal."""

import base64
import hashlib
import json
import os
import re
import signal
import struct
import subprocess
from pathlib import Path

from services.qz_ux.tests.device import (
    LONG_PRESS, PROJECTS, begin_capture, end_capture, set_product_data, start_service,
    start_with_app, status_record, wait_for_states,
)  # fmt: skip
from sim.app import Scene, State
from sim.rig.projects import text
from sim.rig.waiting import wait_until

INFO_KEYS = """ProductSeries DevType DevId DevPN DevSN CpuId LidarSN Firmware prjName PrjMode
PrjColor Prj3dgs PrjCam PrjRtk PrjLas LasMode StartTime WorkingTime WorkingMil FileSize TimMod
IsCamSynTimeCorrected Operator Addr Md5List""".split()


def run(*command, data=None):
    return subprocess.run(command, input=data, check=True, capture_output=True).stdout


def info_of(project):
    return json.loads((project / "INFO/info.json").read_text())["info"]


def report_digest(bus, project, path):
    """Reports the file's digest as its service does when it has closed it."""
    digest = hashlib.md5((project / path).read_bytes()).hexdigest()
    bus.publish("MD5_INFO", struct.pack("160s40s", path.encode(), digest.encode()))
    return {"FilePath": path, "Md5Code": digest}


def write_file(path, data=None):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(os.urandom(1000) if data is None else data)


def fill_the_card():
    """Fills the card, and returns how to make room again."""
    used = int(run("df", "--output=used", "-B1", "/tfcard").split()[1])
    run("mount", "-o", f"remount,size={used + (1 << 20)}", "/tfcard")
    filler = os.open("/tfcard/filler", os.O_WRONLY | os.O_CREAT)
    try:
        while os.write(filler, bytes(4096)):
            pass
    except OSError:
        pass
    finally:
        os.close(filler)

    def undo():
        os.remove("/tfcard/filler")
        run("mount", "-o", "remount,size=6g", "/tfcard")

    return undo


def mark_point(bus, app, sequence, position):
    """Adds a control point and answers for the SLAM service. Returns what the app is told."""
    since = len(app.received["slam_ctrl_point_sequence"])
    app.send("slam_ctrl_point_sequence", sequence=sequence)
    request = bus.wait_for("REQ_POINT_INFO_FROM_SLAM", lambda r: text(r[8:]) == sequence)
    answer = request[:136] + struct.pack("<4d48x", 1700000000.5, *position)
    bus.publish("ACK_POINT_INFO_FROM_SLAM", answer)
    return app.wait_for("slam_ctrl_point_sequence", since=since)


def test_the_app_runs_a_project_with_the_longest_name(scanner):
    bus, app = start_with_app(scanner)
    bus.publish("LSLAM_NOTIFY", status_record(rest=struct.pack("12x20sb", b"LIDAR42", -1)))
    app.wait_state(State.READY)
    name = "n" * 66
    project = PROJECTS / name
    assert app.start_project(name + "n") == 1
    assert app.start_project(name, Scene.INDOOR, 0x35) == 0
    start = bus.wait_for("PROJECT_START")
    assert (text(start[40:]), start[200:]) == (str(project), bytes([3, 0x35, 1]))
    assert os.listdir(PROJECTS) == [name]
    app.wait_state(State.OPENING)
    bus.publish("LSLAM_PROJECT_READY")

    pose = struct.pack("<8f8x", 12.5, 1.25, 1, 2, 3, 4, 5, 6)
    Path("/data/app/ipc/ux_slam_out_fifo").write_bytes(pose)
    shown = app.wait_for("slam_project_basic_info", lambda info: info.mil and info.workTime)
    assert (shown.mil, shown.speed, shown.z, shown.heading) == (12.5, 1.25, 3, 6)
    assert (shown.projectName, shown.scene, shown.color) == (name, 3, 0x35)

    assert app.set_pole(2, 0, 0.5, -1.8) == 0
    assert [mark_point(bus, app, point, (7, 8, 9)).z for point in ("A", "B")] == [9, 9]
    assert app.add_control_point("A").result == 2
    assert app.delete_control_point("A") == 0
    line = "B,2,0.000000 0.500000 -1.800000,1700000000.500000,7.000000 8.000000 9.000000\r\n"
    assert app.control_points() == [line]

    (project / "data.bin").write_bytes(os.urandom(100_000))
    assert app.stop_project() == 0
    assert bus.wait_for("PROJECT_STOP") == b"\0"
    assert (project / "GPS/Ctrl/ctrl.point").read_bytes() == line.encode()
    digest = run("md5sum", project / "data.bin")[:32]
    bus.publish("MD5_INFO", struct.pack("160s40s", b"data.bin", digest))
    assert app.start_project("too early") == 1
    app.wait_state(State.CLOSING)
    bus.publish("LSLAM_PROJECT_STOP")
    wait_for_states(scanner, ["init", "ready", "prepare", "capture", "wait close", "ready"])

    info = info_of(project)
    assert list(info) == INFO_KEYS
    assert [info[key] for key in INFO_KEYS[:16]] == [
        "Z-QRT", "Scanner", 1, "VS10000001", "VS2600000001", "5d3c9a71e04b26f8", "LIDAR42", "1.0.1",
        name, 3, 1, 0, 1, 0, 1, 1,
    ]  # fmt: skip
    assert info["StartTime"] == text(start) and info["WorkingMil"] == 12.5 and info["WorkingTime"]
    assert info["Md5List"] == [{"FilePath": "data.bin", "Md5Code": digest.decode()}]
    assert info["FileSize"] == 1024 * int(run("du", "-sk", "--exclude=inf.zip", project).split()[0])
    assert b"project stop" in run("unzip", "-p", "-P", "tivmu-kqbe", project / "INFO/inf.zip")

    totals = app.system_info()
    assert (totals.totalProjNum, totals.totalWorkMil) == (1, 12) and totals.totalWorkTime >= 3
    assert app.start_project(name) == 2
    assert app.add_control_point("C").result == 3


def test_the_key_runs_a_project_and_openssl_opens_its_check_file(scanner):
    run("openssl", "genrsa", "-out", "/tmp/key.pem", "2048")
    set_product_data(dvnPublicKey=run("openssl", "rsa", "-in", "/tmp/key.pem", "-pubout").decode())
    bus = start_service(scanner)
    bus.publish("PWR_KEY_CMD", LONG_PRESS)
    start = bus.wait_for("PROJECT_START")
    project = Path(text(start[40:]))
    assert re.fullmatch(r"\d{4}-\d\d-\d\d-\d{6}\(SN-0001\)", project.name)
    assert start[200:] == bytes([Scene.AUTO, 0, 1])
    bus.publish("LSLAM_PROJECT_READY")

    (project / "GPS/Rover").mkdir()
    report = struct.pack("<256sI16s", b"20250301_142530_T.gps", 4711, hashlib.md5(b"x").digest())
    bus.publish("DVN_INFO", report)
    scanner.wait_for_log("qz_ux", "dvn file write successfully")
    (check_file,) = (project / "GPS/Rover").glob("*_N.dvn")
    *secrets, body = map(base64.b64decode, check_file.read_text().split("\n"))
    unwrap = ("openssl", "pkeyutl", "-decrypt", "-inkey", "/tmp/key.pem")
    key, iv = (run(*unwrap, data=secret).hex() for secret in secrets)
    record = run("openssl", "enc", "-d", "-aes-256-cbc", "-nopad", "-K", key, "-iv", iv, data=body)
    size, serial, _, stored, model, total = struct.unpack("<xI20sq276s34xH4099xI", record)
    assert (size, text(serial), stored, model) == (4448, "VS2600000001", report, 31)
    assert total == sum(record[:-4])

    bus.publish("PWR_KEY_CMD", LONG_PRESS)
    assert bus.wait_for("PROJECT_STOP") == b"\0"
    bus.publish("LSLAM_PROJECT_STOP")
    wait_for_states(scanner, ["init", "ready", "prepare", "capture", "wait close", "ready"])


def test_a_card_that_fills_up_stops_the_project_and_refuses_the_next(scanner):
    bus, app = start_with_app(scanner)
    begin_capture(bus, app, "last")
    bus.publish("PWR_NOTIFY", status_record(rest=bytes([9, 0, 1])))
    status = app.wait_for("slam_system_status", lambda status: status.batteryLevel == 9)
    assert (status.powerSupply, status.sysErrorCode) == (1, 0)

    run("mount", "-o", "remount,size=5120m", "/tfcard")
    assert bus.wait_for("PROJECT_STOP") == b"\1"  # the battery will not last through the map
    bus.publish("LSLAM_PROJECT_STOP")
    assert app.wait_state(State.READY).sysErrorCode == 1
    assert app.start_project("next") == 3
    assert app.storage_info().tfTotal == 5120

    run("mount", "-o", "remount,size=6g", "/tfcard")
    bus.publish("APP_MONITOR", b"qz_camera")
    app.wait_for("slam_system_status", lambda status: status.sysErrorCode == 0x10)
    assert app.start_project("next") == 4


def test_a_start_that_slam_never_reports_ready_is_refused(scanner):
    bus, app = start_with_app(scanner)
    assert app.start_project("silent") == 0
    bus.wait_for("PROJECT_START")
    # No LSLAM_PROJECT_READY, and later no LSLAM_PROJECT_STOP either: the SLAM service is stuck.
    assert bus.wait_for("PROJECT_STOP", timeout=90) == b"\0"
    app.wait_state(State.READY, timeout=30)
    wait_for_states(scanner, ["init", "ready", "prepare", "wait close", "ready"])
    assert "project start refused" in scanner.log("qz_ux")
    assert info_of(PROJECTS / "silent")["prjName"] == "silent"
    begin_capture(bus, app, "next")


def test_a_start_that_slam_reports_failed_is_refused_at_once(scanner):
    no_preview = struct.pack("32xb", -1)
    failed, cleared = status_record(0x20, no_preview), status_record(0, no_preview)
    bus, app = start_with_app(scanner)
    # An earlier start failed: the app sees the code, and a new start is still carried out.
    bus.publish("LSLAM_NOTIFY", failed)
    wait_until(lambda: 21003 in app.error_codes(), "the code of the failed start")
    assert app.start_project("first") == 0
    bus.wait_for("PROJECT_START")
    # Sent before the SLAM service took this start; it is not this start's failure.
    bus.publish("LSLAM_NOTIFY", failed)
    app.wait_for("slam_error_code")
    bus.publish("LSLAM_NOTIFY", cleared)
    wait_until(lambda: 21003 not in app.error_codes(), "the code to go")
    assert app.wait_state(State.OPENING)
    bus.clear()
    bus.publish("LSLAM_NOTIFY", failed)
    assert bus.wait_for("PROJECT_STOP", timeout=5) == b"\0"
    app.wait_state(State.READY, timeout=10)
    assert "slam could not start the project, project start refused" in scanner.log("qz_ux")

    # Stopped by the app before the failure is known: the SLAM service answers no stop.
    assert app.start_project("second") == 0
    bus.wait_for("PROJECT_START")
    bus.publish("LSLAM_NOTIFY", failed)
    bus.publish("LSLAM_NOTIFY", cleared)
    wait_until(lambda: app.stop_project() == 0, "the stop to be taken", timeout=20)
    app.wait_state(State.CLOSING)
    bus.publish("LSLAM_NOTIFY", failed)
    app.wait_state(State.READY, timeout=10)

    begin_capture(bus, app, "third")
    wait_for_states(scanner, ["init", "ready", "prepare", "wait close", "ready", "prepare",
                              "wait close", "ready", "prepare", "capture"])  # fmt: skip


def test_only_the_named_project_is_ever_removed(scanner):
    for folder in ("old/INFO", "a/b"):
        (PROJECTS / folder).mkdir(parents=True)
    bus, app = start_with_app(scanner)
    begin_capture(bus, app, "Running")
    for name in ("", ".", "..", "a/b", "../ZELTA_ALL", "Running", "rUNNING"):
        assert app.remove_project(name) == 1, name
    assert app.request("slam_tfcard_empty").result == 1
    assert app.request("slam_request_reboot").result == 1
    assert sorted(os.listdir(PROJECTS)) == ["Running", "a", "old"] and (PROJECTS / "a/b").exists()
    assert not scanner.calls("mkfs.exfat")

    assert app.remove_project("old") == 0
    assert sorted(os.listdir(PROJECTS)) == ["Running", "a"]
    run("mount", "-t", "tmpfs", "stuck", PROJECTS / "a/b")
    assert app.remove_project("a") == 1


def test_a_shutdown_closes_the_project_with_its_digests(scanner):
    bus, app = start_with_app(scanner)
    project = begin_capture(bus, app, "cut short")
    assert app.request("slam_request_shutdown").result == 0
    assert bus.wait_for("SOFTWARE_SHUTDOWN") == bytes(128)
    bus.publish("PWR_SHUTDOWN", b"\0")
    write_file(project / "early.bin")
    bus.publish("MD5_INFO", struct.pack("160s40s", b"early.bin", b"0" * 32))
    bus.wait_for("PROJECT_STOP")
    app.wait_state(State.POWERING_OFF)
    wait_until(lambda: info_of(project)["Md5List"], "the digest")
    assert info_of(project)["FileSize"] > 0


def test_a_service_ended_during_a_project_closes_it_as_a_stop_would(scanner):
    bus, app = start_with_app(scanner)
    project = begin_capture(bus, app, "ended")
    pose = struct.pack("<8f8x", 7.5, 1, 0, 0, 0, 0, 0, 0)
    Path("/data/app/ipc/ux_slam_out_fifo").write_bytes(pose)
    assert [mark_point(bus, app, point, (1, 2, 3)).result for point in "ABC"] == [0, 0, 0]
    assert app.delete_control_point("B") == 0
    # On the card at once, as a power cut would find it.
    kept = "".join(app.control_points()).encode()
    assert (project / "GPS/Ctrl/ctrl.point").read_bytes() == kept
    assert [line[:1] for line in kept.splitlines()] == [b"A", b"C"]
    app.wait_for("slam_project_basic_info", lambda info: info.workTime >= 2 and info.mil)
    (project / "data.bin").write_bytes(os.urandom(100_000))
    # The services that are ended before this one, as in a restart, report their digests.
    for name in (b"ended_I.imr", b"ended_T.gps"):
        write_file(project / name.decode())
        bus.publish("MD5_INFO", struct.pack("160s40s", name, b"1" * 32))
    wait_until(lambda: scanner.log("qz_ux").count("invalid md5 write request") == 2, "the refusals")
    assert not info_of(project)["Md5List"]
    pid = scanner.pid("qz_ux")
    os.kill(pid, signal.SIGTERM)
    wait_until(lambda: scanner.pid("qz_ux") != pid, "the end of qz_ux", 10)

    assert (project / "GPS/Ctrl/ctrl.point").read_bytes() == kept
    info = info_of(project)
    assert [entry["FilePath"] for entry in info["Md5List"]] == ["ended_I.imr", "ended_T.gps"]
    assert info["WorkingTime"] >= 2 and info["WorkingMil"] == 7.5
    assert info["FileSize"] == 1024 * int(run("du", "-sk", "--exclude=inf.zip", project).split()[0])
    logs = run("unzip", "-p", "-P", "tivmu-kqbe", project / "INFO/inf.zip")
    assert b"closed as the service ends" in logs


def test_a_digest_that_finds_the_card_full_is_written_once_there_is_room(scanner):
    bus, app = start_with_app(scanner)
    project = begin_capture(bus, app, "filled")
    end_capture(bus, app)
    wait_for_states(scanner, ["init", "ready", "prepare", "capture", "wait close", "ready"])

    write_file(project / "filled_I.imr")
    undo = fill_the_card()
    bus.publish("MD5_INFO", struct.pack("160s40s", b"filled_I.imr", b"2" * 32))
    wait_until(lambda: "No space left" in scanner.log("qz_ux"), "the write to fail")
    assert not info_of(project)["Md5List"]

    undo()
    wait_until(lambda: info_of(project)["Md5List"], "the digest", 10)
    assert [entry["FilePath"] for entry in info_of(project)["Md5List"]] == ["filled_I.imr"]


def test_a_late_digest_reaches_its_own_project_also_across_a_restart(scanner):
    bus, app = start_with_app(scanner)
    first = begin_capture(bus, app, "first")
    end_capture(bus, app)
    second = begin_capture(bus, app, "second")
    # A capture named after its project's start, and a container named alike in every project.
    files = {project: (f"SCAN/Scanner1/{project.name}.pcap", "IMG/Camera1/Camera1.cam")
             for project in (first, second)}  # fmt: skip
    for project, paths in files.items():
        for path in paths:
            write_file(project / path)

    # The first project's files, synced only now, reach it while the second runs.
    listed = {first: [report_digest(bus, first, path) for path in files[first]]}
    wait_until(lambda: info_of(first)["Md5List"] == listed[first], "the first project's digests")
    # The second project's, as its services are ended before this one.
    listed[second] = [report_digest(bus, second, path) for path in files[second]]
    wait_until(lambda: scanner.log("qz_ux").count("invalid md5 write request") == 2, "the refusals")
    pid = scanner.pid("qz_ux")
    os.kill(pid, signal.SIGTERM)
    wait_until(lambda: scanner.pid("qz_ux") != pid, "the end of qz_ux", 10)
    assert {project: info_of(project)["Md5List"] for project in listed} == listed


def test_a_control_point_that_the_card_cannot_give_up_is_answered_as_kept(scanner):
    bus, app = start_with_app(scanner)
    project = begin_capture(bus, app, "marked")
    assert [mark_point(bus, app, point, (1, 2, 3)).result for point in "AB"] == [0, 0]
    kept = app.control_points()
    # The card takes no new file, and has room enough that the project goes on.
    files = int(run("df", "--output=iused", "/tfcard").split()[1])
    run("mount", "-o", f"remount,nr_inodes={files}", "/tfcard")
    try:
        assert app.delete_control_point("A") == 1
        assert app.control_points() == kept
        assert (project / "GPS/Ctrl/ctrl.point").read_bytes() == "".join(kept).encode()
    finally:
        run("mount", "-o", "remount,nr_inodes=0", "/tfcard")
    assert app.delete_control_point("A") == 0
    assert app.stop_project() == 0
    bus.wait_for("PROJECT_STOP")
    assert (project / "GPS/Ctrl/ctrl.point").read_bytes() == kept[1].encode()


def test_the_preview_of_a_stored_project(scanner):
    for project in (PROJECTS / "done", PROJECTS.parent):
        (project / "SLAM_DATA").mkdir(parents=True)
        (project / "SLAM_DATA/check_cloud.las").touch()
    bus, app = start_with_app(scanner)
    name = "slam_check_cloud_preview"
    for fields in ({"projectName": "missing"}, {"projectName": ".."}, {"action": 1}, {"action": 7}):
        assert app.request(name, **fields).status == 2, fields
    assert app.request(name, projectName="done").status == 0
    assert text(bus.wait_for("CHECK_CLOUD_PREVIEW")) == f"{PROJECTS}/done/SLAM_DATA/check_cloud.las"

    for status in (0, 1):  # running, finished
        assert app.start_project("meanwhile") == 1
        since = len(app.received[name])
        bus.publish("LSLAM_NOTIFY", status_record(rest=struct.pack("32xb", status)))
        assert app.wait_for(name, since=since).status == status
    wait_for_states(scanner, ["init", "ready", "preview", "ready"])
