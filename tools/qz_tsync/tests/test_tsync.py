"""qz_tsync against the simulated microcontroller."""

import subprocess
from pathlib import Path

from sim.rig.waiting import wait_until

POINT_TIME = 4
RESET = bytes.fromhex("D5A5000000100000000000109C609804")
LEDS = Path("/sys/class/leds")


def run_tsync(**kwargs):
    return subprocess.Popen(
        ["/data/app/bin/qz_tsync"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
        **kwargs
    )


def point_time_requests(scanner):
    rows = scanner.recorded("mcu.requests").decode().splitlines()
    return [row for row in rows if row == f"{POINT_TIME} 0000"]


def test_the_first_answer_sets_the_clock_and_ends_the_tool(scanner):
    scanner.start_device("mcu", point_week=2300, point_second=0, record_lines=True)
    tool = run_tsync()
    output, _ = tool.communicate(timeout=30)
    assert tool.returncode == 0, output
    assert scanner.calls("date") == [["-s", "2024-02-03 23:59:42"]]
    assert 'date time: date -s "2024-02-03 23:59:42"' in output
    assert len(point_time_requests(scanner)) == 1
    assert not scanner.recorded("mcu.ttyS7")


def test_an_empty_answer_is_reported_and_waited_past(scanner):
    scanner.start_device("mcu", empty_point_time=True)
    tool = run_tsync()
    try:
        wait_until(lambda: len(point_time_requests(scanner)) >= 2, "a second request", 10)
        assert tool.poll() is None and not scanner.calls("date")
        scanner.switch("mcu", empty_point_time=False)
        output, _ = tool.communicate(timeout=10)
    finally:
        tool.kill()
    assert tool.returncode == 0 and output.count("pdata NULL!") >= 2
    assert len(scanner.calls("date")) == 1


def test_a_failed_clock_setting_is_the_exit_status(scanner):
    Path("/run/stand-ins/date.status").write_text("3")
    scanner.start_device("mcu")
    tool = run_tsync()
    output, _ = tool.communicate(timeout=30)
    assert tool.returncode == 3 and "setting the clock failed, exit code 3" in output
    assert len(scanner.calls("date")) == 1


def test_silence_brings_the_reset_then_the_leds(scanner):
    for channel in range(9):
        (LEDS / f"lp5569_{channel}").mkdir(exist_ok=True)
        (LEDS / f"lp5569_{channel}" / "brightness").write_text("7")
    scanner.start_device("mcu", ignore=POINT_TIME, record_lines=True)
    tool = run_tsync()
    try:
        wait_until(lambda: scanner.recorded("mcu.ttyS7") == RESET, "the reset bytes", 15)
        # The device may record a request a moment after what the tool did next.
        assert len(point_time_requests(scanner)) <= 6
        wait_until(lambda: len(point_time_requests(scanner)) == 6, "the sixth request", 5)
        wait_until(lambda: b"\x18\x18" * 2 in scanner.recorded("mcu.ttyS4"), "the cancels", 5)
        assert all((LEDS / f"lp5569_{c}/brightness").read_text() == "7" for c in range(9))

        lit = ["0", "0", "255"] * 3
        leds = lambda: [(LEDS / f"lp5569_{c}/brightness").read_text() for c in range(9)]
        wait_until(lambda: leds() == lit, "the LED pattern", 15)
        assert len(point_time_requests(scanner)) <= 11
        wait_until(lambda: len(point_time_requests(scanner)) >= 11, "the eleventh request", 5)
        assert tool.poll() is None

        scanner.switch("mcu", ignore=0, point_week=2300, point_second=0)
        output, _ = tool.communicate(timeout=10)
        assert tool.returncode == 0, output
        assert "pdata NULL!" not in output
    finally:
        tool.kill()
