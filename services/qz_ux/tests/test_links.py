"""The app link's connections: who gets which role, and what bad clients cost."""

import json
import os
import random
import socket
import struct
import subprocess
from pathlib import Path

from services.qz_ux.tests.device import start_service, start_with_app, status_record
from sim.app import BLUETOOTH_ADDRESS, TCP_ADDRESS, App, State, mavlink
from sim.app.link import connect
from sim.app.messages import BY_NAME, LAYOUTS
from sim.rig.waiting import wait_until


def judged_by_node_mavlink(frames):
    """The (id, payload) of each frame whose checksum that codec accepts."""
    extras = json.dumps({layout.id: layout.crc_extra for layout in LAYOUTS})
    judge = Path(__file__).with_name("split_frames.js")
    lines = subprocess.check_output(["node", judge, extras], input=frames).decode().splitlines()
    return [(int(line.split()[0]), bytes.fromhex(line.split()[1])) for line in lines]


def test_an_independent_codec_accepts_every_message():
    frames = subprocess.check_output("app_link_frames")
    assert judged_by_node_mavlink(frames) == [(m.id, b"\1" * m.length) for m in LAYOUTS]
    assert len(judged_by_node_mavlink(frames[:-1] + bytes([frames[-1] ^ 1]))) == len(LAYOUTS) - 1


def test_the_status_shows_what_the_services_report(scanner):
    bus, app = start_with_app(scanner)
    nav = struct.pack("4s20s20sb", b"\1\2\3\4", b"M720", b"R4.10", -5)
    bus.publish("NAV_NOTIFY", status_record(0x182, nav))
    bus.publish("PWR_NOTIFY", status_record(rest=bytes([77, 0, 3])))
    bus.publish("PWR_NOTIFY", b"short")
    bus.publish("LSLAM_NOTIFY", status_record(0x8, struct.pack("<4xII20xb", 100, 7, -1)))
    bus.publish("LASER_LINK_EVENT", struct.pack("<B7xdd", 1, 1700000000.0, 2.5))
    bus.publish("PCAP_RATE_EVENT", struct.pack("<dii", 1700000001.0, 1, 4500))

    assert vars(app.wait_for("slam_laser_link_event", since=0)) == {
        "unlinkTime": 1700000000.0, "unlinkGap": 2.5, "linkStatus": 1}  # fmt: skip
    assert app.wait_for("slam_pcap_rate_event", since=0).pcapRate == 4500
    status = app.wait_for("slam_system_status", lambda status: status.slamProgress, since=0)
    assert (status.sensorPresent, status.sensorHealth, status.navErrCode) == (0x1FF, 0x1FB, 0x82)
    assert (status.imuTemp, status.cpuTemp, status.reserved35) == (-5, 48, -128)
    assert (status.powerSupply, status.batteryLevel, status.slamRemainTime) == (2, 77, 7)
    assert app.error_codes() == [23000, 20007, 23202, 25001]
    info = app.system_info()
    assert (info.sn, info.gnssModel, info.gnssFwVersion) == ("VS2600000001", "M720", "R4.10")
    assert (info.mpuFwVersion, info.mcuFwVersion, info.slipRingLife) == (0x10001, 0x4030201, 720000)

    app.send_corrections(bytes(range(256)) * 2)
    app.wait_for("slam_rtk_status", lambda rtk: rtk.rtcmValid)
    with open("/data/app/ipc/nav_rtcm_fifo", "rb") as corrections:
        assert corrections.read(512) == bytes(range(256)) * 2

    app.wait_state(State.READY)
    assert [s.slamProgress for s in app.received["slam_system_status"]].count(100) == 1
    assert [event.flags for event in app.received["slam_upload_event"]] == [4]
    frames = list(app.frames)
    assert len(judged_by_node_mavlink(b"".join(frames))) == len(frames)


def test_a_silent_client_is_released_after_six_statuses(scanner):
    Path("/sys/class/net/eth0/speed").write_text("10\n")
    start_service(scanner)
    silent = App(heartbeat=False)
    assert silent.wait_closed()
    # The sixth second may have begun before the client came.
    assert len(silent.received["slam_system_status"]) in (5, 6)
    (slow,) = silent.received["slam_lan_link_speed_event"]
    assert (slow.oldSpeed, slow.newSpeed) == (100, 10)
    assert App().system_info().ackFlag == 1


def test_a_second_client_waits_unless_it_is_the_first_come_back(scanner):
    _, first = start_with_app(scanner)
    scanner.wait_for_log("qz_ux", "sessionId: app")
    stranger = App(session="stranger")
    stranger.send("slam_project_ctrl", cmd=2)
    assert stranger.wait_for("slam_upload_event").flags == 1
    assert first.wait_for("slam_upload_event").flags == 1

    back = App()
    assert stranger.wait_closed() and first.wait_closed()
    assert back.wait_for("slam_system_status").sysStatus == State.READY
    assert {name for name, got in stranger.received.items() if got} == {"slam_upload_event"}

    # The promoted link is closed as a main link, so the next client gets that role.
    back.close()
    scanner.wait_for_log("qz_ux", "pad server link closed")
    assert App(session="stranger").system_info().ackFlag == 1


def test_bluetooth_clients_come_and_go(scanner):
    start_service(scanner)
    assert Path("/run/bluetooth/name").read_text() == "SLAM-S260001"

    def open_sockets():
        folder = Path(f"/proc/{scanner.pid('qz_ux')}/fd")
        return sum("socket:" in os.path.realpath(entry) for entry in folder.iterdir())

    before = open_sockets()
    for number in range(40):
        with App(BLUETOOTH_ADDRESS, session=f"phone {number}") as phone:
            answer = phone.wait_for("slam_heart_beat", since=0)
            assert (answer.sessionId, answer.sysStatus) == (f"phone {number}", State.READY)
            assert (answer.protocolVersion, answer.reserved) == (2, 1)
    wait_until(lambda: open_sockets() <= before, "the clients' sockets to be closed")

    silent = App(BLUETOOTH_ADDRESS, heartbeat=False)
    assert silent.wait_closed()
    assert len(silent.received["slam_upload_event"]) in (10, 11)


def test_mutated_frames_neither_crash_nor_stall_the_service(scanner):
    start_service(scanner)
    chance = random.Random(11)
    # These would do as they are told, which ends the test or takes seconds each time.
    drastic = ("slam_request_reboot", "slam_request_shutdown", "slam_reset_app", "slam_tfcard_empty")
    layouts = [layout for layout in LAYOUTS if layout.name not in drastic]

    def mutated_frame():
        layout = chance.choice(layouts)
        density = chance.random()
        payload = bytes(chance.choice((1, 2, 0xFF, chance.randrange(256)))
                        if chance.random() < density else 0 for _ in range(layout.length))
        frame = bytearray(mavlink.encode(layout, payload))
        if chance.random() < 0.3:
            frame[chance.randrange(len(frame))] = chance.randrange(256)
        return frame[: chance.randrange(len(frame))] if chance.random() < 0.1 else frame

    with App(heartbeat=False) as vandal:
        for _ in range(30):
            vandal.send_heartbeat()
            vandal.send_bytes(b"".join(mutated_frame() for _ in range(100)) + bytes(300))
            vandal.send("slam_request_path", type=0xC0FFEE)
        last = lambda _: sum(m.type == 0xC0FFEE for m in vandal.received["slam_request_path"]) == 30
        vandal.wait_for("slam_request_path", last, since=0)
    scanner.wait_for_log("qz_ux", "pad server link closed")

    # One who asks and asks, never reads, and leaves with a reset.
    with connect(TCP_ADDRESS) as deaf:
        question = BY_NAME["slam_msg_request"]
        deaf.sendall(mavlink.encode(question, question.pack(msgId=8005)) * 20000)
        deaf.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    wait_until(lambda: scanner.log("qz_ux").count("pad server link closed") == 2, "the reset")
    app = App()
    app.wait_for("slam_system_status")
    assert app.request("slam_request_path").path == "/tfcard"
