"""The days that go wrong, on the whole device. After each, what reached the card can be read, the
app has been told, and the next project works."""

import os
import random
import signal
import socket
import subprocess
from pathlib import Path

from services.qz_upload.tests.proxy import PORT as PROXY_PORT
from services.qz_upload.tests.proxy import Proxy
from sim.app import Option, State, UploadAction, UploadStatus, mavlink
from sim.app.messages import LAYOUTS
from sim.demo.measure import Recording
from sim.rig.store import HOST, ObjectStore
from sim.rig.survey import Survey
from sim.rig.waiting import wait_until
from tests.card import check_map, check_recording

# The monitor goes first, or it would start the others again; the name server last.
EVERY_PROCESS = ["qz_monitor", "qz_nav", "qz_power", "qz_upload", "qz_camera", "qz_slam", "qz_core",
                 "qz_ux", "qz_sys"]  # fmt: skip
# The bit of the system error word that tells of a missing qz_slam.
QZ_SLAM_MISSING = 0x20
TF_CARD_SPACE_LOW = 0x1
# The app link, the receiver protocol and its test port, NMEA, and the factory test's two ports;
# those that are not open are passed over.
TCP_PORTS = [8984, 1212, 666, 8983, 7267, 7268]
STREAM_PORT = 8997
NOISY_DEVICES = ["mcu", "battery", "receiver"]


class Log:
    """Follows a service's newest log file from now on."""

    def __init__(self, category):
        files = Path("/log", category).glob("*.log")
        self._path = max(files, key=lambda path: int(path.name.split("_")[2]))
        self._file = open(self._path, "rb")
        self._file.seek(0, os.SEEK_END)
        self._text = b""

    def wait_for(self, text, timeout=120):
        def arrived():
            self._text += self._file.read()
            return text.encode() in self._text

        wait_until(arrived, f'"{text}" in {self._path}', timeout)


def kill(scanner, names):
    """Ends the processes at once, as a power cut would."""
    pids = [pid for pid in map(scanner.pid, names) if pid]
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    wait_until(lambda: not any(map(scanner.pid, names)), f"the end of {names}")


def next_project_works(survey, name="Next"):
    folder = survey.start_project(name)
    survey.walk()
    survey.stop_project()
    check_recording(folder)
    check_map(folder)


def test_every_process_killed_during_a_scan(scanner, survey):
    folder = survey.start_project("Cut")
    survey.set_off()
    survey.wait_for_distance(10)
    kill(scanner, EVERY_PROCESS)
    assert survey.app.wait_closed()

    check_recording(folder, finished=False)
    survey.reboot()
    next_project_works(survey)


def test_every_process_killed_during_map_generation(scanner, survey):
    folder = survey.start_project("Cut")
    survey.walk()
    slam_log = Log("qz_slam")
    assert survey.app.stop_project() == 0
    slam_log.wait_for("stopSolverAndGenerateMap START")
    kill(scanner, EVERY_PROCESS)
    assert "stopSolverAndGenerateMap FINISH" not in scanner.log("qz_slam")

    check_recording(folder, finished=False)
    survey.reboot()
    next_project_works(survey)


def test_qz_slam_killed_during_a_scan_is_reported(scanner, survey):
    folder = survey.start_project("Cut")
    survey.set_off()
    survey.wait_for_distance(5)
    kill(scanner, ["qz_slam"])
    survey.app.wait_for("slam_system_status", lambda s: s.sysErrorCode & QZ_SLAM_MISSING)

    # The others close their files; the stop itself waits for qz_slam, so the key turns it off.
    assert survey.app.stop_project() == 0
    wait_until(lambda: len(Recording(folder).digests()) == 4, "the digests of the other files")
    check_recording(folder, finished=False)
    survey.press_key(power_off=True)
    survey.app.wait_state(State.POWERING_OFF)
    survey.reboot()
    assert not survey.app.wait_for("slam_system_status").sysErrorCode
    next_project_works(survey)


def test_qz_ux_killed_during_a_scan_is_restarted_by_the_monitor(scanner, survey):
    folder = survey.start_project("Cut")
    survey.set_off()
    survey.wait_for_distance(5)
    kill(scanner, ["qz_ux"])
    assert survey.app.wait_closed()
    scanner.wait_for_log("qz_monitor", "restart all app complete")

    survey.connect()
    survey.app.wait_state(State.READY, 180)
    check_recording(folder, finished=False)
    next_project_works(survey)


def test_the_card_full_stops_the_scan(scanner, survey):
    folder = survey.start_project("Full")
    survey.set_off()
    survey.wait_for_distance(5)
    used = int(subprocess.check_output(["df", "--output=used", "-B1", "/tfcard"]).split()[1])
    subprocess.run(["mount", "-o", f"remount,size={used + (64 << 20)}", "/tfcard"], check=True)

    survey.app.wait_for("slam_system_status", lambda s: s.sysErrorCode & TF_CARD_SPACE_LOW, timeout=60)
    survey.app.wait_state(State.READY, 400)
    check_recording(folder, finished=False)

    subprocess.run(["mount", "-o", "remount,size=64g", "/tfcard"], check=True)
    survey.app.wait_for(
        "slam_system_status", lambda s: not s.sysErrorCode & TF_CARD_SPACE_LOW, timeout=60
    )
    next_project_works(survey)


def test_the_lidar_link_lost_and_back(scanner, survey):
    folder = survey.start_project("Unplugged")
    survey.set_off()
    survey.wait_for_distance(5)
    scanner.switch("lidar", link_down=True)
    lost = survey.app.wait_for("slam_laser_link_event", lambda e: e.linkStatus == 0)
    scanner.switch("lidar", link_down=False)
    survey.app.wait_for("slam_laser_link_event", lambda e: e.linkStatus == 1)
    survey.stop_project()
    assert lost.unlinkTime > 0

    check_recording(folder, whole=False)
    next_project_works(survey)


def test_the_upload_cut_and_resumed(scanner, survey):
    folder = survey.start_project("Sent")
    survey.walk()
    survey.stop_project()

    # Five requests reach the store, and the connections of all later ones are cut.
    store, proxy = ObjectStore(), Proxy()
    proxy.interfere = lambda request: "cut" if len(proxy.requests) > 5 else None
    survey.start_upload(store, folder, endpoint=f"{HOST}:{PROXY_PORT}")
    assert survey.wait_for_upload() == UploadStatus.FAILED
    sent = {request.file for request in proxy.requests[:5] if request.step in ("put", "complete")}
    assert sent

    proxy.interfere = lambda request: None
    proxy.requests.clear()
    assert survey.app.upload(UploadAction.RESUME) == 0
    survey.app.wait_for("slam_upload_project_progress", lambda m: m.status != UploadStatus.FAILED)
    assert survey.wait_for_upload() == UploadStatus.COMPLETED
    assert not sent & {request.file for request in proxy.requests}
    assert store.differences(folder, folder.name) == []


def test_the_name_server_killed_during_a_scan_stops_nothing(scanner, survey):
    folder = survey.start_project("Nameless")
    survey.set_off()
    survey.wait_for_distance(5)
    kill(scanner, ["qz_sys"])
    scanner.wait_for_log("qz_monitor", "qz_sys not running 1!")
    survey.finish_walk()
    survey.stop_project()
    check_recording(folder)
    check_map(folder)
    next_project_works(survey)


def garble(rounds=20):
    """Random bytes to every open port, and frames of the app link with one bit changed. Returns
    the ports that were open."""
    rng = random.Random(7)
    reached = set()
    frames = [mavlink.encode(layout, layout.pack(), n) for n, layout in enumerate(LAYOUTS)]
    for _ in range(rounds):
        for port in TCP_PORTS:
            try:
                peer = socket.create_connection(("127.0.0.1", port), timeout=10)
            except ConnectionRefusedError:
                continue
            reached.add(port)
            # Garbage is drawn the same every run; a service may drop such a client at any point.
            noise = rng.randbytes(rng.randrange(1, 4096))
            mutated_frames = []
            for frame in rng.sample(frames, 5):
                mutated = bytearray(frame)
                mutated[rng.randrange(len(mutated))] ^= 1 << rng.randrange(8)
                mutated_frames.append(mutated)
            with peer:
                try:
                    peer.sendall(noise)
                    for mutated in mutated_frames:
                        peer.sendall(mutated)
                except (ConnectionResetError, BrokenPipeError):
                    pass
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as peer:
            for _ in range(20):
                peer.sendto(rng.randbytes(rng.randrange(1, 1400)), ("127.0.0.1", STREAM_PORT))
    return reached


def test_random_bytes_on_every_port_and_line_during_a_scan(scanner, survey):
    folder = survey.start_project("Noise")
    survey.set_off()
    for device in NOISY_DEVICES:
        scanner.switch(device, noise=True)
    assert {8984, 8983} <= garble()
    survey.finish_walk()
    for device in NOISY_DEVICES:
        scanner.switch(device, noise=False)
    assert all(map(scanner.pid, EVERY_PROCESS))

    survey.stop_project()
    check_recording(folder)
    check_map(folder)
    next_project_works(survey)


def test_a_device_without_a_gnss_board_maps_all_the_same(scanner):
    survey = Survey(scanner, "room", gnss=False)
    survey.power_on()
    folder = survey.start_project("Alone", Option.COLOUR)
    survey.walk()
    survey.stop_project()
    check_recording(folder, files=4)
    assert not check_map(folder).gnss_used


def turned_off_during_a_scan(scanner, survey, turn_off):
    """The services close their files before the battery takes the power away."""
    folder = survey.start_project("Off")
    survey.set_off()
    survey.wait_for_distance(5)
    turn_off()
    survey.app.wait_state(State.POWERING_OFF)
    wait_until(lambda: scanner.report("battery")["shutdown_frames"] == 1, "the shutdown frame")
    check_recording(folder, finished=False)
    return folder


def test_an_empty_battery_during_a_scan(scanner, survey):
    turned_off_during_a_scan(scanner, survey, lambda: scanner.switch("battery", soc=2))
    scanner.switch("battery", soc=80)
    survey.reboot()
    next_project_works(survey)


def test_a_shutdown_from_the_app_during_a_scan(scanner, survey):
    def shut_down():
        assert survey.app.request("slam_request_shutdown").result == 0

    turned_off_during_a_scan(scanner, survey, shut_down)
    survey.reboot()
    next_project_works(survey)


def test_the_app_gone_and_back_during_a_scan(scanner, survey):
    folder = survey.start_project("Alone")
    survey.set_off()
    survey.wait_for_distance(5)
    survey.app.close()
    survey.finish_walk()

    survey.connect()
    survey.app.wait_state(State.WORKING)
    assert survey.app.wait_for("slam_project_basic_info").projectName == folder.name
    survey.stop_project()
    check_recording(folder)
    check_map(folder)


def test_the_microcontroller_silent_during_a_scan(scanner, survey):
    folder = survey.start_project("Silent")
    survey.set_off()
    survey.wait_for_distance(5)
    assert survey.app.wait_for("slam_system_status").navErrCode == 0
    scanner.switch("mcu", silent=True)
    survey.app.wait_for("slam_system_status", lambda s: s.navErrCode != 0, timeout=60)
    scanner.switch("mcu", silent=False)
    survey.app.wait_for("slam_system_status", lambda s: s.navErrCode == 0, timeout=60)
    survey.stop_project()
    check_recording(folder, whole=False)
    next_project_works(survey)
