"""qz_nav against the simulated receiver."""

import hashlib
import json
import os
import random
import socket
import struct
import subprocess

from services.qz_nav.tests import navigation
from services.qz_nav.tests.navigation import (
    CALIBRATION_STATUS, READY, RECORDING, Navigation, PipeReader, open_pipe,
)  # fmt: skip
from sim.rig.waiting import wait_until

GPS = "GPS/Rover/20260630_121535_T.gps"

SET_UP = """
OUTMSG,COM3,VERSIONA,ONCE
OFFMSG,COM1
CONFIGSIGNAL,ENABLE,GPS,ALL CONFIGSIGNAL,ENABLE,BDS,ALL CONFIGSIGNAL,ENABLE,GLO,ALL
CONFIGSIGNAL,ENABLE,GAL,ALL CONFIGSIGNAL,ENABLE,QZSS,ALL
NMEATALKER,GP OUTMSG,COM1,GGA,1 OUTMSG,COM1,RMC,1 CONFIGPPS,PPS1,ENABLE,POSITIVE,2000,1000,0
CONFIGCOM,COM1,9600,NONE,8,1
OFFMSG,COM2
OUTMSG,COM2,GGA,0.1 OUTMSG,COM2,ZDA,1 OUTMSG,COM2,RMC,1
OUTMSG,COM2,GPSEPHEMB,30 OUTMSG,COM2,BDSEPHEMERISB,30 OUTMSG,COM2,BDSCNAV1EPHEMERISB,30
OUTMSG,COM2,BDSCNAV2EPHEMERISB,30 OUTMSG,COM2,BDSCNAV3EPHEMERISB,30 OUTMSG,COM2,GLOEPHEMERISB,30
OUTMSG,COM2,GALINAVEPHEMERISB,30 OUTMSG,COM2,GALFNAVEPHEMERISB,30 OUTMSG,COM2,GALRCEDEPHEMERISB,30
OUTMSG,COM2,QZSSEPHEMERISB,30 OUTMSG,COM2,RANGEB,0.5
CONFIGCOM,COM2,921600,NONE,8,1
OFFMSG,COM3
OUTMSG,COM3,GGA,0.1 OUTMSG,COM3,RMC,0.1 OUTMSG,COM3,GLL,0.1 OUTMSG,COM3,GST,0.1 OUTMSG,COM3,VTG,0.1
OUTMSG,COM3,ZDA,0.1 OUTMSG,COM3,GBS,0.1 OUTMSG,COM3,GSV,1 OUTMSG,COM3,GSA,1
CONFIGCOM,COM3,921600,NONE,8,1
SAVECONFIG
""".split()


def start(scanner, **switches):
    scanner.start_device("mcu")
    scanner.start_device("receiver", **switches)
    nav = Navigation(scanner)
    nav.wait_for_status(READY)
    return nav


def framed(commands):
    return [f">{command}*FF" for command in commands]


def read_until(client, text, count=1):
    data = b""
    while data.count(text) < count:
        more = client.recv(4096)
        assert more, "the server hung up"
        data += more
    return data


def test_the_receiver_is_set_up_and_recorded_as_it_sent(scanner):
    nav = start(scanner, split=True, noise=True, record=True)
    assert nav.receiver_commands() == framed(SET_UP) and nav.bus.heard("BOARD_CFG_CPLT")
    record = nav.wait_for_errors(0)
    assert record[36:41] == b"M720\0" and record[56:61] == b"3.27\0" and record[80] == 64

    nav.switch_to_real_time()
    assert scanner.calls("date")[-1][:2] == ["-u", "-s"]
    slam = PipeReader("/data/app/ipc/slam_rtcm_fifo")
    project = nav.start_project("a")
    wait_until(lambda: len(slam.data) > 10000, "raw data for the SLAM service")

    nav.send(navigation.ANGLE_MASK, b"\x0f")  # too short to be one
    nav.send(navigation.ANGLE_MASK, struct.pack("<I", 20))
    masks = framed(f"TRACKECUTOFF,{system},20" for system in ("GPS", "GLO", "BDS", "GAL", "QZSS"))
    wait_until(lambda: nav.receiver_commands()[len(SET_UP) :] == masks, "the elevation mask")

    from_app, from_survey_software = random.randbytes(20000), random.randbytes(3000)
    os.write(open_pipe("/data/app/ipc/nav_rtcm_fifo"), from_app)
    wait_until(lambda: scanner.recorded("receiver.corrections") == from_app, "the corrections")
    nav.send(navigation.CORRECTIONS, from_survey_software)
    wait_until(
        lambda: scanner.recorded("receiver.corrections") == from_app + from_survey_software,
        "more corrections",
    )

    so_far = len(slam.data)
    wait_until(lambda: len(slam.data) > so_far + 10000, "more raw data")
    nav.stop_project()
    digest = nav.wait_for_digest(GPS)
    file = (project / GPS).read_bytes()
    assert hashlib.md5(file).hexdigest() == digest
    wait_until(lambda: file in scanner.recorded("receiver.data"), "the file among what was sent")
    wait_until(lambda: slam.data == file, "the same bytes for the SLAM service")
    name, size, check = struct.unpack("<256sI16s", nav.bus.wait_for("DVN_INFO"))
    assert name.startswith(b"20260630_121535_T.gps\0") and size == min(len(file), 102400)
    assert check == hashlib.md5(file[:size]).digest()
    assert (project / "GPS/Time/time.diff").read_bytes().startswith(b"realTime ready\r\n")


def test_the_nmea_server_serves_its_newest_client(scanner):
    nav = start(scanner)
    replaced = socket.create_connection(("127.0.0.1", 8983), timeout=60)
    read_until(replaced, b"GGA")
    client = socket.create_connection(("127.0.0.1", 8983), timeout=60)
    while replaced.recv(4096):
        pass

    stream = read_until(client, b"GSA", 3)
    decoded = subprocess.run(["gpsdecode"], input=stream, capture_output=True, check=True).stdout
    reports = [json.loads(line) for line in decoded.splitlines()]
    fixes = [report for report in reports if report["class"] == "TPV" and "lat" in report]
    assert len(fixes) >= 10 and any(report["class"] == "SKY" for report in reports)
    assert all(abs(fix["lat"] - 30.5) < 0.01 and abs(fix["lon"] - 114.4) < 0.01 for fix in fixes)
    assert nav.received(navigation.GGA)[-1].endswith(b"\r\n")
    assert b"RMC" in nav.bus.wait_for("NMEA")

    # A client's command waits for the receiver's new set-up, and the IMU does not.
    slam = PipeReader("/data/app/ipc/lidar_imu_fifo")
    nav.start_project("a")
    nav.wait_for_status(RECORDING)
    nav.send(navigation.RESET_EPHEMERIDES, b"\0")
    wait_until(lambda: scanner.log("qz_nav").count("m720 power on") == 2, "the second set-up")
    client.sendall(b">OUTMSG,COM3,VERSIONA,ONCE*FF\r\n")
    before = len(slam.data)
    wait_until(lambda: len(slam.data) > before + 96 * 1000, "samples")
    assert nav.receiver_commands()[-1] == ">FRESET,2*FF"
    wait_until(
        lambda: nav.receiver_commands().count(">OUTMSG,COM3,VERSIONA,ONCE*FF") == 3, "the command"
    )
    assert nav.receiver_commands()[len(SET_UP) + 1 :][: len(SET_UP)] == framed(SET_UP)


def test_the_tilt_process_feeds_the_slam_service_and_calibrates(scanner):
    nav = start(scanner, position_logs=True)
    nav.switch_to_real_time()
    attitude = PipeReader("/data/app/ipc/slam_fpd_fifo")
    # Without poses the receiver's own solutions become the position source.
    def solved():
        lines = bytes(attitude.data).split(b"\r\n")[:-1]
        return [line.decode() for line in lines if not line.startswith(b"$GPFPD,0,")]

    sentence = wait_until(solved, "attitude sentences of a solution")[0]
    fields = sentence.split(",")
    assert sentence.startswith("$GPFPD,") and sentence.endswith("*AA") and len(fields) == 16
    assert int(fields[1]) > 2000 and 0 < float(fields[2]) < 604800
    assert abs(float(fields[6]) - 30.5) < 0.01 and abs(float(fields[7]) - 114.4) < 0.01

    ready = nav.wait_for_notify(lambda record: record[79] == 1, "the calibration to be possible")
    assert ready[77] in (1, 2)
    nav.send(navigation.CALIBRATION_MODE, struct.pack("<i", 2))
    wait_until(
        lambda: any(struct.unpack_from("<i", s)[0] == 1 for s in nav.received(CALIBRATION_STATUS)),
        "progress of the level-table calibration",
    )
    nav.send(navigation.CALIBRATION_MODE, struct.pack("<i", 0))
    assert nav.wait_for_notify(lambda record: record[78] == 254, "the stopped calibration")
    scanner.wait_for_log("qz_nav", "等待进程重启")
    assert nav.bus.heard("IMU_CALIB_STATUS")
