"""qz_camera, with qz_core for its time, against the simulated cameras and timing receiver."""

import hashlib
import io
import re
import socket
import struct
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

from sim.rig import projects
from sim.rig.waiting import wait_until

READY, ERROR, RECORDING, PAUSED = 1, 2, 3, 4
MORE_PHOTOS = 0x02
VIDEO_REQUEST = b"####" + bytes(9) + b"$$"


def start(scanner, **switches):
    scanner.start_device("pulse")
    scanner.start_device("cameras", **switches)
    bus = scanner.bus
    scanner.start_service("qz_core")
    scanner.start_service("qz_camera")
    bus.wait_for("VSLAM_READY")
    return bus


def command(bus, event, status):
    bus.publish(event)
    return projects.wait_for_status(bus, "VSLAM_NOTIFY", status)


def wait_for_more(scanner, text, count):
    goal = scanner.log("qz_camera").count(text) + count
    wait_until(lambda: scanner.log("qz_camera").count(text) >= goal, f'{count} times "{text}"')


def wait_for_photos(scanner, count):
    wait_for_more(scanner, "相机2写照片文件成功", count)


def decode(jpeg):
    pixels = np.asarray(Image.open(io.BytesIO(jpeg)))
    assert pixels.std() > 10, "a blank picture"
    return pixels


def photo_times(bus, project, camera):
    """Checks a finished container against its header and its reported digest."""
    path = f"IMG/Camera{camera}/Camera{camera}.cam"
    digest = projects.reported_md5(bus, path)
    content = (project / path).read_bytes()
    header, records = content[:512], content[512:]
    assert hashlib.md5(records + header).hexdigest() == digest
    times = []
    while records:
        sync, name, utc, size = struct.unpack_from("<4s40sdI", records)
        assert (sync, records[56 + size : 60 + size]) == (b"\xaa" * 4, b"\x55" * 4)
        assert projects.text(name) == f"{utc:.6f}.jpg"
        decode(records[56 : 56 + size])
        times.append(utc)
        records = records[60 + size :]
    assert header == struct.pack("<4sBI503x", b"$CAM", 1, len(times))
    return np.array(times)


def stop_and_read(bus, project):
    command(bus, "PROJECT_STOP", READY)
    return photo_times(bus, project, 1), photo_times(bus, project, 2)


def click(bus, project, mark):
    bus.publish("PWR_KEY_CMD", b"\1")
    wait_until(lambda: len(list(project.glob(f"MARK/Mark{mark}/cam?/*.jpg"))) == 2, f"mark {mark}")


def test_a_project_with_a_pause_and_marks_on_a_fast_local_clock(scanner):
    scanner.switch("world", clock_ppm=500, clock_since=time.time())
    bus = start(scanner)
    began = time.time()
    project = projects.start_project(bus, "Site A", options=MORE_PHOTOS)
    wait_for_photos(scanner, 3)
    click(bus, project, 1)
    command(bus, "PROJECT_PAUSE", PAUSED)
    command(bus, "PROJECT_RESUME", RECORDING)
    wait_for_photos(scanner, 3)
    click(bus, project, 2)
    first, second = stop_and_read(bus, project)

    assert len(first) >= 6 and np.diff(first).max() > 2
    assert first == pytest.approx(second, abs=1e-3, rel=0)
    # The cameras expose at every tenth of a second.
    assert first == pytest.approx(first.round(1), abs=1e-3, rel=0)
    for camera, serial in ((1, "c29S260001"), (2, "c39S260001")):
        folder = project / f"IMG/Camera{camera}"
        side = projects.read_side_file(folder / f"@@{projects.START_TIME}_Camera{camera}.TP")
        assert side[:4] == ("VS2600000001", serial, "Camera_HO", f"Camera{camera}.cam")
        assert began < side.start < first[0] and first[-1] < side.stop < time.time()
    assert len([decode(path.read_bytes()) for path in project.glob("MARK/*/*/*.jpg")]) == 4

    for name in ("image_shm1", "image_shm2"):
        region = Path("/dev/shm", name).read_bytes()
        utc, *layout = struct.unpack_from("<d3i", region)
        assert utc > first[0] and layout == [1008, 1008, 16]
        assert struct.unpack_from("<I", region, 0x400008) == (12 + 1008 * 1008 * 3,)


def test_a_full_card_and_then_a_stalled_camera(scanner):
    bus = start(scanner)
    subprocess.run(["mount", "-o", "remount,size=256k", "/tfcard"], check=True)
    project = projects.start_project(bus, "full", options=MORE_PHOTOS)
    wait_for_more(scanner, "写照片文件失败", 4)
    assert all(len(times) > 0 for times in stop_and_read(bus, project))

    subprocess.run(["mount", "-o", "remount,size=1g", "/tfcard"], check=True)
    project = projects.start_project(bus, "next", options=MORE_PHOTOS)
    wait_for_photos(scanner, 2)
    scanner.switch("cameras", stall2=True)
    status = projects.wait_for_status(bus, "VSLAM_NOTIFY", RECORDING, error_bits=4)
    assert projects.error_bits(status) == 4
    assert all(len(times) >= 2 for times in stop_and_read(bus, project))

    # The other camera's frames have filled their queues meanwhile.
    memory = Path(f"/proc/{scanner.pid('qz_camera')}/status").read_text()
    peak_kib = int(re.search(r"VmHWM:\s*(\d+)", memory)[1])
    print(f"peak memory: {peak_kib} KiB")
    assert peak_kib * 1024 < 300e6


def test_only_frames_within_50_ms_pair(scanner):
    # Five frames a second: at ten, a frame 0.06 s late would pair with the other camera's next.
    bus = start(scanner, every=2, skew=0.06)
    project = projects.start_project(bus, "skewed", options=MORE_PHOTOS)
    wait_for_more(scanner, "image1 receive success", 10)
    assert "写照片文件成功" not in scanner.log("qz_camera")
    scanner.switch("cameras", skew=0.04)
    wait_for_photos(scanner, 2)
    first, second = stop_and_read(bus, project)
    assert second - first == pytest.approx(0.04, abs=1e-3)


def video_client():
    client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    client.settimeout(60)
    client.sendto(VIDEO_REQUEST, ("127.0.0.1", 10003))
    return client


def receive_panorama(client):
    chunks = {}
    while True:
        datagram = client.recv(65535)
        count, number, size = struct.unpack_from("<5xBB2xH", datagram)
        week, second = struct.unpack_from("<id", datagram, 11 + size)
        picture = chunks.setdefault(315964800 + week * 604800 + second - 18, {})
        picture[number] = datagram[11 : 11 + size]
        if len(picture) == count:
            return max(chunks), b"".join(picture[n] for n in sorted(picture))


def test_the_factory_sees_the_panorama_and_triggers_a_photo(scanner):
    bus = start(scanner)

    def trigger(cmd=2, param=0):
        bus.clear()
        bus.publish("FT_CAM_CMD", struct.pack("BB126x", cmd, param))
        return bus.wait_for("FT_CAM_CMD_ACK")[1]

    bus.publish("FT_SET", struct.pack("BB126x", 1, 0))
    assert trigger() == 3
    began = time.time()
    project = projects.start_project(bus, "factory")
    client = video_client()
    assert video_client().recv(100) == b"####\1\1\1\4\0\1\0\0\0" + bytes(4) + b"$$"
    utc, panorama = receive_panorama(client)
    assert began < utc < time.time() and decode(panorama).shape == (1008, 2016, 3)

    assert [trigger(cmd=0), trigger(param=1), trigger()] == [8, 9, 0]
    scanner.wait_for_log("qz_camera", "相机2写照片文件成功")
    assert [len(times) for times in stop_and_read(bus, project)] == [1, 1]

    scanner.switch("cameras", fail1=True)
    projects.wait_for_status(bus, "VSLAM_NOTIFY", READY, error_bits=2)
    projects.start_project(bus, "blind")
    projects.wait_for_status(bus, "VSLAM_NOTIFY", ERROR)
