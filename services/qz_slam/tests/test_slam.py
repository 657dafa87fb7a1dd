"""qz_slam and the SLAM library against the simulated lidar. The test stands in for qz_nav."""

import hashlib
import json
import os
import signal
import socket
import struct
import subprocess
import threading
import time
from pathlib import Path

import numpy as np
import pytest

from sim.app.stream import Stream
from sim.rig import projects
from sim.rig.waiting import wait_until
from sim.sandbox import slow_card

READY, ERROR, RECORDING = 1, 2, 3
# The capture's step: 4500 packets with their record headers.
BATCH_BYTES = 4500 * (16 + 630)
# Sent by the lidar but still on their way to the capture when it ends: the link and a loaded
# machine's scheduling. Far fewer than a batch that the card could not take.
IN_FLIGHT_PACKETS = 2000
PCAP = "SCAN/Scanner1/20240506_12_34_56.pcap"
FACTORY_MODE = struct.pack("BB126x", 0, 1)
GGA = b"$GNGGA,120000.00,,,,,0,00,9.9,,M,,M,,*7B\r\n"

# Numbered datagrams of the lidar's size, 10,000 a second for 30 s.
FLOOD = """
import socket, time
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
start = time.monotonic()
for number in range(300_000):
    if number % 100 == 0:
        time.sleep(max(0, start + number / 10_000 - time.monotonic()))
    out.sendto(number.to_bytes(4, "little") + b"\\x80" * 584, ("192.168.0.1", 2368))
"""


def start(scanner, **switches):
    scanner.switch("world", place="room")
    scanner.start_device("lidar", **switches)
    bus = scanner.bus
    scanner.start_service("qz_slam")
    bus.wait_for("LSLAM_READY", timeout=120)
    wait_for_status(bus, READY)
    return bus


def wait_for_status(bus, status=None, error_bits=0):
    return projects.wait_for_status(bus, "LSLAM_NOTIFY", status, error_bits)


def stop_project(bus, reason=b""):
    bus.publish("PROJECT_STOP", reason)
    wait_until(lambda: bus.heard("LSLAM_PROJECT_STOP"), "the project's end", 300)
    wait_for_status(bus, READY)


def pipe(name):
    return open(f"/data/app/ipc/{name}", "wb", buffering=0)


def send_imu_at_rest():
    noise = np.random.default_rng(1)
    with pipe("lidar_imu_fifo") as imu:
        sample = int(time.time() * 500)
        while True:
            time.sleep(0.02)
            for sample in range(sample + 1, int(time.time() * 500)):
                week, second = divmod(sample / 500 - 315964800 + 18, 604800)
                values = noise.normal([0, 0, 9.786, 0, 0, 0], [0.02] * 3 + [0.002] * 3)
                imu.write(struct.pack("<i4x7d32x", int(week), second, *values))


def test_a_lidar_from_the_factory_is_set_up(scanner):
    bus = start(scanner, factory=True, piece_bytes=400, cut_angle_files=1)
    lidar = scanner.report("lidar")
    assert socket.inet_ntoa(struct.pack(">I", int(lidar["address"]))) == "192.168.0.128"
    assert (lidar["rpm"], lidar["return_mode"], lidar["starts"]) == (600, 5, 2)
    angles = Path("/userconfig/angle_correction.csv").read_bytes()
    assert len(angles) > 800 and angles == scanner.recorded("lidar_angles.csv")

    def ask_for_lidar():
        bus.clear()
        bus.publish("FT_LASER_CMD")
        return struct.unpack("<xB20s40x20s20xHxB2x", bus.wait_for("FT_LASER_CMD_ACK"))

    connected, serial, address, rpm, mode = ask_for_lidar()
    assert (connected, rpm, mode) == (1, 600, 2)
    assert (projects.text(serial), projects.text(address)) == ("SIM-LIDAR-00000042", "192.168.0.128")

    for event in ("PROJECT_START", "REQ_POINT_INFO_FROM_SLAM", "FT_SET", "CHECK_CLOUD_PREVIEW"):
        bus.publish(event, b"\1")
    wait_until(lambda: scanner.log("qz_slam").count("is dropped") == 4, "four short messages")

    bus.publish("PWR_POWERDOWN", b"\1")
    wait_until(lambda: not scanner.report("lidar")["powered"], "the lidar to go off")
    wait_until(lambda: not ask_for_lidar()[0], "the lidar to count as off")
    bus.publish("PWR_POWERDOWN", b"\0")
    assert bus.wait_for("BAT_SWITCH") == b"\1"
    assert not bus.heard("LASER_LINK_EVENT")

    bus.publish("PWR_SHUTDOWN", b"\0")
    wait_until(lambda: not scanner.report("lidar")["powered"], "the lidar to go off")


def test_every_packet_is_recorded_although_the_card_stalls(scanner):
    bus = start(scanner)
    scanner.switch("lidar", stall=True)
    wait_for_status(bus, error_bits=64)
    bus.publish("FT_SET", FACTORY_MODE)

    # A pipe that is not read for 20 s is a card that takes nothing for so long.
    file = Path("/tfcard/ZELTA_ALL/flood", PCAP)
    file.parent.mkdir(parents=True)
    os.mkfifo(file)
    with open(os.open(file, os.O_RDONLY | os.O_NONBLOCK)):
        project = projects.start_project(bus, "flood")
        wait_for_status(bus, RECORDING)
        card = subprocess.Popen(f"sleep 20; cat {file} >/tmp/flood.pcap", shell=True)
        subprocess.run(["nsenter", "--net=/run/netns/lidar", "python3", "-c", FLOOD], check=True)
        # Bit 64 comes back when all has been taken in; 128 tells of the slow write.
        wait_until(lambda: scanner.log("qz_slam").count("超过2秒没收到数据") == 2, "silence")
        wait_for_status(bus, RECORDING, error_bits=64 | 128)
        stop_project(bus)
        card.wait(60)

    def output_of(command):
        return subprocess.check_output(command + " </tmp/flood.pcap", shell=True, text=True)

    assert output_of("md5sum")[:32] == projects.reported_md5(bus, PCAP)
    # As root, tcpdump insists on changing to a user that the sandbox does not have.
    assert output_of("unshare --user tcpdump --count -r -") == "300000 packets\n"
    records = np.fromfile("/tmp/flood.pcap", [("", "V58"), ("number", "<u4"), ("", "V584")], offset=24)
    assert np.array_equal(records["number"], np.arange(300_000))
    side = projects.read_side_file(project / f"SCAN/Scanner1/@@{projects.START_TIME}.SP")
    assert side[:4] == ("VS2600000001", "m47S260001", "Scanner_HeSai", file.name)
    assert side.stop - side.start > 30


def record_on_a_slow_card(scanner, rate=None):
    """Returns the bus and the PCAP file of a capture that has begun."""
    slow_card.put_in(rate)
    bus = start(scanner)
    bus.publish("FT_SET", FACTORY_MODE)
    project = projects.start_project(bus, "slow")
    wait_for_status(bus, RECORDING)
    file = project / PCAP
    wait_until(file.exists, "the PCAP file")
    return bus, file


def end_with_sigterm(scanner, bus, file):
    """The capture's file is closed in the service's time and its digest reported: one unbroken
    run of packets, which it returns."""
    os.kill(scanner.pid("qz_slam"), signal.SIGTERM)
    wait_until(lambda: not scanner.pid("qz_slam"), "the end of qz_slam", 10)
    assert "files closed, exit" in scanner.log("qz_slam")
    assert hashlib.md5(file.read_bytes()).hexdigest() == projects.reported_md5(bus, PCAP)
    records = np.fromfile(file, [("", "V62"), ("number", "<u4"), ("", "V580")], offset=24)
    assert len(records) > 50_000 and (np.diff(records["number"].astype(int)) == 1).all()
    return records


def test_on_a_slow_card_the_capture_leaves_little_unwritten_and_closes_in_time(scanner):
    bus, file = record_on_a_slow_card(scanner)
    # Long enough for the card's cache to fill with what a capture does not sync.
    unwritten, end = 0.0, time.monotonic() + 20
    while time.monotonic() < end:
        unwritten = max(unwritten, slow_card.unwritten(file))
        time.sleep(0.1)
    assert unwritten <= 2 * BATCH_BYTES
    end_with_sigterm(scanner, bus, file)
    assert "not written" not in scanner.log("qz_slam")


def test_on_a_card_slower_than_the_lidar_a_sigterm_keeps_every_packet_and_the_digest(scanner):
    # Some 2 MB/s less than the lidar sends: after 20 s some 40 MB wait in memory.
    bus, file = record_on_a_slow_card(scanner, rate=4e6)
    time.sleep(20)
    sent = scanner.report("lidar")["packets"]
    records = end_with_sigterm(scanner, bus, file)
    assert records["number"][-1] >= sent - IN_FLIGHT_PACKETS
    assert "bytes left for the card to write" in scanner.log("qz_slam")


def start_without_navigation_folders(scanner):
    """A start that qz_slam holds while it waits for qz_nav's folders, which do not come. Returns
    the bus and the PCAP file that the start has opened."""
    bus = start(scanner)
    project = Path("/tfcard/ZELTA_ALL/no folders")
    (project / "INFO").mkdir(parents=True)
    bus.clear()
    bus.publish("PROJECT_START", struct.pack("40s160sBBB", projects.START_TIME.encode(), bytes(project), 3, 0, 1))
    scanner.wait_for_log("qz_slam", "等待文件夹创建完毕")
    return bus, project / PCAP


def test_a_shutdown_during_the_wait_for_the_navigation_folders_switches_the_lidar_off(scanner):
    bus, file = start_without_navigation_folders(scanner)
    bus.publish("PWR_SHUTDOWN", b"\0")
    wait_until(lambda: not scanner.report("lidar")["powered"], "the lidar to go off")
    # Given up as a failed start is, not run out: the recording closed, the failure reported.
    digest = projects.reported_md5(bus, PCAP)
    assert hashlib.md5(file.read_bytes()).hexdigest() == digest
    wait_for_status(bus, ERROR, error_bits=0x20)
    log = scanner.log("qz_slam")
    assert "is given up" in log and "are missing after" not in log and "cmd busy" not in log
    assert not bus.heard("LSLAM_PROJECT_READY")


def test_a_sigterm_during_the_wait_for_the_navigation_folders_closes_the_recording(scanner):
    bus, file = start_without_navigation_folders(scanner)
    os.kill(scanner.pid("qz_slam"), signal.SIGTERM)
    wait_until(lambda: not scanner.pid("qz_slam"), "the end of qz_slam", 10)
    assert "files closed, exit" in scanner.log("qz_slam")
    assert hashlib.md5(file.read_bytes()).hexdigest() == projects.reported_md5(bus, PCAP)


def test_a_shutdown_during_a_stop_switches_the_lidar_off_at_once(scanner):
    bus = start(scanner)
    project = projects.start_project(bus, "held")
    wait_for_status(bus, RECORDING)
    # A control-point file that stays open holds the stop for 10 s.
    with open(project / "GPS/Ctrl/ctrl.point", "w"):
        bus.publish("PROJECT_STOP")
        scanner.wait_for_log("qz_slam", "等待CtrlPoint文件关闭")
        bus.publish("PWR_SHUTDOWN", b"\0")
        wait_until(lambda: not scanner.report("lidar")["powered"], "the lidar to go off")
        assert not bus.heard("LSLAM_PROJECT_STOP")
    wait_until(lambda: bus.heard("LSLAM_PROJECT_STOP"), "the project's end", 300)
    wait_for_status(bus, READY)
    assert "cmd busy" not in scanner.log("qz_slam")


def test_faults_reach_the_status_and_a_silent_client_is_dropped(scanner):
    bus = start(scanner, dirt=0.3)
    Stream(heartbeat=False)
    project = projects.start_project(bus, "no IMU")
    began = time.monotonic()
    assert projects.error_bits(wait_for_status(bus, RECORDING, error_bits=512)) == 512
    scanner.switch("lidar", no_sync=True)
    scanner.wait_for_log("qz_slam", "激光授时异常")

    scanner.switch("lidar", link_down=True)
    assert struct.unpack("<B15xd", bus.wait_for("LASER_LINK_EVENT")) == (0, 10)
    scanner.switch("lidar", link_down=False, stall=True)
    bus.wait_for("LASER_LINK_EVENT", lambda event: event[0] == 1)
    wait_for_status(bus, error_bits=64)
    wait_for_status(bus, error_bits=4)
    assert time.monotonic() - began > 30 and not bus.heard("LSLAM_PROJECT_READY")
    scanner.wait_for_log("qz_slam", "laser slam udp is timeout")

    # A side file that cannot be written is logged, and the project ends as any stop leaves it:
    # ready for the next.
    (project / f"SCAN/Scanner1/@@{projects.START_TIME}.SP").mkdir()
    bus.publish("PROJECT_STOP")
    wait_until(lambda: bus.heard("LSLAM_PROJECT_STOP"), "the project's end")
    scanner.wait_for_log("qz_slam", "laser pcap stop failed")
    wait_for_status(bus, READY)
    assert hashlib.md5((project / PCAP).read_bytes()).hexdigest() == projects.reported_md5(bus, PCAP)


def scan(scanner, bus, app, name):
    """Tracks until the app has points. Returns the folder and the times between which it did."""
    app.datagrams.clear()
    began = time.time()
    project = projects.start_project(bus, name, options=0x10)
    wait_until(lambda: bus.heard("LSLAM_PROJECT_READY"), "the solver to initialise")
    wait_until(lambda: len(app.poses()) >= 30 and app.point_sequences(), "poses and points")
    return project, began


def map_times(project):
    """The times of the points in a project's map (LAS 1.2, a point format with time)."""
    content = (project / "SLAM_DATA/check_cloud.las").read_bytes()
    offset, point_format, size, count = struct.unpack_from("<I4xBHI", content, 96)
    assert point_format in (1, 3) and count > 0
    records = np.frombuffer(content, [("", "V20"), ("time", "<f8"), ("", f"V{size - 28}")], count, offset)
    return records["time"]


def test_two_projects_in_a_row_are_tracked_streamed_and_mapped(scanner):
    bus = start(scanner)
    threading.Thread(target=send_imu_at_rest, daemon=True).start()
    app, latecomer = Stream(), Stream()

    for name in ("Site A", "Site B"):
        project, began = scan(scanner, bus, app, name)
        with pipe("slam_rtcm_fifo") as receiver:
            receiver.write(b"\xd3\0\x13noise" + GGA)
        bus.publish("PWR_KEY_CMD", b"\1")
        bus.publish("REQ_POINT_INFO_FROM_SLAM", struct.pack("8x208s", b"P1"))
        answer = bus.wait_for("ACK_POINT_INFO_FROM_SLAM")
        wait_until((project / "GPS/Rtk/rtk.gga").read_bytes, "the sentence")
        stop_project(bus)
        # The same place twice: only the times tell the frames of one project from the other's.
        times = map_times(project)
        assert began < times.min() and times.max() < time.time()

        poses, points = app.poses(), app.points()
        assert [pose.sequence for pose in poses] == list(range(len(poses)))
        assert app.point_sequences() == list(range(len(points) // 50))
        assert began < points[:, 0].min() and poses[-1].time < time.time()
        assert np.ptp([(pose.x, pose.y, pose.z) for pose in poses], axis=0).max() < 0.05
        mark_height = struct.unpack_from("<d", answer, 160)[0] - poses[-1].z
        assert answer[8:10] == b"P1" and mark_height == pytest.approx(0.218, abs=0.05)
        assert json.loads((project / "MARK/Mark1/mark.json").read_text())["type"] == 2
        assert (project / "GPS/Rtk/rtk.gga").read_bytes() == GGA
        subprocess.run(["find", project, "/userdata", "-type", "f", "-ls"])
    assert not latecomer.datagrams

    project, _ = scan(scanner, bus, app, "Site C")
    stop_project(bus, reason=b"\1")
    assert not list(project.glob("**/*.las"))
