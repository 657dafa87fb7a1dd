"""qz_upload against a real S3 server. The test plays qz_ux."""

import json
import os
import shutil
import struct
import subprocess
import threading
from pathlib import Path

import pytest

from services.qz_upload.tests.proxy import PORT, Proxy
from sim.rig import store as s3
from sim.rig.waiting import wait_until

MIB = 1 << 20
PROJECT = Path("/tfcard/ZELTA_ALL/Site A")
STATE_FILE = PROJECT / ".__upload_task.json"
RESUME, NEW, PAUSE, CANCEL = range(4)
IDLE, UPLOADING, COMPLETED, FAILED = range(4)


class Uploader:
    def __init__(self, scanner):
        self.scanner, self.bus = scanner, scanner.bus
        self.store = s3.ObjectStore()
        self.proxy = Proxy()

    def start(self):
        self.bus.clear()
        self.scanner.start_service("qz_upload")
        self.bus.wait_for("NET_STATUS", lambda online: online == b"\1")
        self.bus.publish("UX_UPLOAD_MODE_STATUS", b"\1")

    def send(self, command, **changes):
        text = self.store.command(PROJECT, "job", endpoint=f"{s3.HOST}:{PORT}") | changes
        self.bus.publish("UX_UPLOAD_PROJECT_CMD", struct.pack("<i1600s", command, json.dumps(text).encode()))

    def run(self, command, **changes):
        """Returns the status in which the run ends."""
        runs = self.scanner.log("qz_upload").count("localPath:")
        self.proxy.requests.clear()
        self.send(command, **changes)
        wait_until(lambda: self.scanner.log("qz_upload").count("localPath:") > runs, "the run")
        self.bus.clear()
        # The first report may have been put together before the run began.
        wait_until(lambda: self.reports()[1:] and self.reports()[-1][1] not in (1, 4), "its end")
        return self.reports()[-1][1]

    def reports(self):
        return [struct.unpack("<100xf4xB3x", p) for p in self.bus.heard("UPLOAD_PROJECT_STATUS")]

    def steps(self):
        return [(request.file, request.step) for request in self.proxy.requests]

    def hold_at(self, step):
        """Blocks that request; returns the events "it has arrived" and "let it go"."""
        arrived, release = threading.Event(), threading.Event()

        def interfere(request):
            if request.step == step and not release.is_set():
                arrived.set()
                release.wait()

        self.proxy.interfere = interfere
        return arrived, release


@pytest.fixture
def uploader(scanner):
    return Uploader(scanner)


def make_project(sizes):
    for name, size in sizes.items():
        (PROJECT / name).parent.mkdir(parents=True, exist_ok=True)
        (PROJECT / name).write_bytes(os.urandom(size))


def test_every_object_equals_its_file(uploader, scanner):
    make_project({"IMG/a.cam": 12 * MIB, "控制点 1+&%.txt": 9, "empty": 0, "under": 5 * MIB - 1, "x": 5 * MIB})
    uploader.start()
    assert uploader.run(NEW, project={"name": "A", "credential": s3.SECRET_KEY + "!"}) == COMPLETED
    assert uploader.store.differences(PROJECT, "job") == []
    assert [r for r in uploader.proxy.requests if r.step not in ("create", "complete")] == [
        ("empty", "put", 0), ("under", "put", 5 * MIB - 1), ("x", 1, 5 * MIB), ("控制点 1+&%.txt", "put", 9),
        ("IMG/a.cam", 1, 5 * MIB), ("IMG/a.cam", 2, 5 * MIB), ("IMG/a.cam", 3, 2 * MIB),
    ]  # fmt: skip
    assert uploader.reports()[-1] == (1.0, COMPLETED)
    assert json.loads(STATE_FILE.read_text())["project"] == {"name": "A"}
    assert s3.SECRET_KEY not in scanner.log_tails(10_000) + STATE_FILE.read_text()

    make_project({"empty": 3})
    assert uploader.run(RESUME) == COMPLETED
    assert uploader.steps() == [("empty", "put")]
    assert uploader.run(RESUME, path="other", endpoint=f"https://{s3.HOST}:{PORT}/") == COMPLETED
    assert uploader.store.differences(PROJECT, "other") == []


def test_a_resume_sends_only_what_is_missing(uploader, scanner):
    make_project({"a": 100, "b": 22 * MIB})
    uploader.start()
    arrived, release = uploader.hold_at(2)
    uploader.send(NEW)
    assert arrived.wait(60)
    scanner.kill("qz_upload")
    release.set()

    uploader.start()
    uploader.proxy.interfere = lambda request: "cut" if request.step == 4 else None
    assert uploader.run(RESUME) == FAILED
    assert list(dict.fromkeys(uploader.steps())) == [("b", 2), ("b", 3), ("b", 4)]
    progress = [progress for progress, _ in uploader.reports()]
    assert progress == sorted(progress) and progress[-1] == pytest.approx(15 / 22, abs=1e-3)

    late_error = 200, {}, b"<Error><Code>InvalidPart</Code></Error>"
    uploader.proxy.interfere = lambda request: late_error if request.step == "complete" else None
    assert uploader.run(RESUME) == FAILED
    assert uploader.steps() == [("b", 4), ("b", 5), ("b", "complete")]

    busy_once = [(503, {}, b"")]
    uploader.proxy.interfere = lambda request: busy_once.pop() if busy_once else None
    assert uploader.run(RESUME) == COMPLETED
    assert uploader.steps() == [("b", "complete")] * 2
    assert uploader.store.differences(PROJECT, "job") == []


def test_pause_cancel_and_a_file_that_shrinks(uploader, scanner):
    make_project({"b": 22 * MIB})
    uploader.start()
    for step, command, word, ending in [(1, PAUSE, "Pause", "paused"), (2, CANCEL, "Cancel", "canceled")]:
        arrived, release = uploader.hold_at(step)
        uploader.send(RESUME)
        assert arrived.wait(60)
        uploader.send(NEW)
        uploader.send(command)
        scanner.wait_for_log("qz_upload", f"DoCmd::{word}")
        uploader.bus.clear()
        release.set()
        wait_until(lambda: IDLE in [status for _, status in uploader.reports()], ending)
        assert uploader.steps()[-1] == ("b", step)
        assert STATE_FILE.exists() == (command == PAUSE)
    assert scanner.log("qz_upload").count("S3Uploader:busy!") == 2

    uploader.proxy.interfere = lambda request: os.truncate(PROJECT / "b", 7 * MIB)
    assert uploader.run(RESUME) == FAILED
    assert uploader.steps() == [("b", "create"), ("b", 1)]


def test_nothing_leaves_for_an_untrusted_store_or_from_outside_the_projects(uploader):
    make_project({"a": 100})
    uploader.store.distrust()
    uploader.start()
    assert uploader.run(NEW) == FAILED
    assert uploader.run(NEW, localPath="/etc", endpoint=f"http://{s3.HOST}:{PORT}") == FAILED
    assert "localPath:/etc is not exist" in uploader.scanner.log("qz_upload")
    assert uploader.steps() == []


def test_routes_are_pinned_in_wifi_mode_and_restored(uploader, scanner):
    def routes():
        return set(subprocess.check_output(["ip", "route"], text=True).splitlines())

    make_project({"a": 100})
    s3.ip("address add 10.7.0.2/24 dev wlan1", "link set wlan1 up", "link set wlan1-peer up")
    resolv = Path("/etc/resolv.conf")
    resolv.write_text("nameserver 9.9.9.9 # usb0\nnameserver 10.7.0.1 # wlan1\n")
    uploader.start()
    before = routes()

    # A command that comes before upload mode is kept for it.
    uploader.bus.publish("UX_UPLOAD_MODE_STATUS", b"\0")
    uploader.bus.publish("UX_UPLOAD_NET_MODE", b"\0")
    uploader.bus.clear()
    uploader.bus.wait_for("NET_STATUS", lambda online: online == b"\0")
    uploader.bus.publish("UX_UPLOAD_PROJECT_CMD", b"\1\0\0\0{")
    uploader.send(NEW)
    uploader.bus.publish("UX_UPLOAD_MODE_STATUS", b"\1")
    wait_until(lambda: (1.0, COMPLETED) in uploader.reports(), "the upload")
    assert {route.split(" dev wlan1")[0] for route in routes() - before} == {
        "default via 10.7.0.1", "10.7.0.1", "9.9.9.9 via 10.7.0.1", f"{s3.ADDRESS} via 10.7.0.1",
    }  # fmt: skip

    uploader.bus.publish("UX_UPLOAD_MODE_STATUS", b"\0")
    wait_until(lambda: resolv.read_text() == "nameserver 9.9.9.9 # usb0\n", "the clean-up")
    assert routes() == before


def test_commands_are_dropped_once_the_modem_is_gone(uploader, scanner):
    uploader.start()
    shutil.rmtree("/sys/bus/usb/devices")
    scanner.wait_for_log("qz_upload", "usb net device offline")
    uploader.send(NEW)
    scanner.wait_for_log("qz_upload", "usb net offline")
