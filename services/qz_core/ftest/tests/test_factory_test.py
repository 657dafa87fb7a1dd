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
