"""qz_monitor among processes that only carry the services' names."""

import subprocess
from pathlib import Path

from sim.rig.waiting import wait_until

OTHERS = ["qz_core", "qz_ux", "qz_slam", "qz_camera", "qz_nav", "qz_power", "qz_upload"]


def impersonate(name):
    return subprocess.Popen([name, "1000"], executable="sleep")


def test_a_missing_service_is_reported_and_a_missing_qz_ux_restarts_the_set(scanner):
    Path("/data/sbin/restart.sh").write_text(
        '#!/bin/bash\necho "$@" >>/tmp/restarts\n(exec -a qz_ux sleep 1000) &\n'
    )
    processes = {name: impersonate(name) for name in OTHERS}
    bus = scanner.bus
    scanner.start_service("qz_monitor")

    # Its ninth miss is the seventh that is reported.
    processes["qz_nav"].kill()
    scanner.wait_for_log("qz_monitor", "qz_nav not running 9!")
    assert bus.heard("APP_MONITOR") in ([b"qz_nav"] * n for n in (6, 7, 8))
    assert scanner.log("qz_monitor").count("not running") == 2
    assert not Path("/tmp/restarts").exists()

    processes["qz_ux"].kill()
    bus.wait_for("APP_MONITOR", lambda name: name == b"qz_ux")
    scanner.wait_for_log("qz_monitor", "restart all app at 3")
    wait_until(lambda: scanner.log("qz_monitor").count("qz_nav not running 1!") == 2, "a new count")
    bus.clear()
    assert bus.wait_for("APP_MONITOR") == b"qz_nav"
    assert Path("/tmp/restarts").read_text() == "skip_app_monitor\n"


def test_a_missing_qz_power_is_started_alone_and_counted_again(scanner):
    Path("/data/sbin/restart.sh").write_text('#!/bin/bash\necho "$@" >>/tmp/restarts\n')
    Path("/data/sbin/start.sh").write_text(
        '#!/bin/bash\necho "$@" >>/tmp/starts\n[ -e /tmp/refuse ] || (exec -a qz_power sleep 1000) &\n'
    )
    Path("/tmp/refuse").touch()
    processes = {name: impersonate(name) for name in OTHERS}
    bus = scanner.bus
    scanner.start_service("qz_monitor")

    # A start that does not bring it back is tried again at the next third miss; nothing else is
    # restarted, and the other counters run on.
    processes["qz_nav"].kill()
    processes["qz_power"].kill()
    wait_until(lambda: Path("/tmp/starts").exists(), "a first start of qz_power")
    wait_until(lambda: scanner.log("qz_monitor").count("qz_power not running 1!") == 2, "a new count")
    assert "qz_nav not running 1!" in scanner.log("qz_monitor")
    assert scanner.log("qz_monitor").count("qz_nav not running 1!") == 1
    Path("/tmp/refuse").unlink()
    wait_until(lambda: len(Path("/tmp/starts").read_text().splitlines()) == 2, "a second start")
    bus.clear()
    bus.wait_for("APP_MONITOR", lambda name: name == b"qz_nav")
    assert b"qz_power" not in bus.heard("APP_MONITOR")
    assert Path("/tmp/starts").read_text() == "qz_power\nqz_power\n"
    assert not Path("/tmp/restarts").exists()
