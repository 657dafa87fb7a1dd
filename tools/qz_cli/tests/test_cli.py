"""qz_cli on a pseudo-terminal, as a person sees it: the screen is rendered by pyte."""

import fcntl
import os
import select
import signal
import subprocess
import termios
import time
from pathlib import Path

import pyte

from sim.rig.waiting import wait_until

PROMPT = "Zarpo Cli>"  # the screen does not show the blank after it
UP, DOWN, RIGHT, LEFT = "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"


class Terminal:
    """The console on the slave side of a pseudo-terminal."""

    def __init__(self, prefix=()):
        self.master, slave = os.openpty()
        self.slave = os.open(os.ttyname(slave), os.O_RDWR | os.O_NOCTTY)
        self.screen = pyte.Screen(240, 60)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""
        self.process = subprocess.Popen(
            [*prefix, "/data/app/bin/qz_cli"], stdin=slave, stdout=slave, stderr=slave,
            start_new_session=True,
        )
        os.close(slave)
        self.wait_for(PROMPT)

    def pump(self):
        while select.select([self.master], [], [], 0.02)[0]:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return
            self.output += data
            self.stream.feed(data)

    def text(self):
        self.pump()
        return "\n".join(line.rstrip() for line in self.screen.display)

    def wait_for(self, text, timeout=20):
        wait_until(lambda: text in self.text(), f'"{text}" on the screen', timeout)

    def line(self):
        """The row of the cursor."""
        self.pump()
        return self.screen.display[self.screen.cursor.y].rstrip()

    def type(self, keys):
        os.write(self.master, keys.encode())
        self.pump()

    def shows_line(self, text):
        """Waits until the cursor's row reads so; the console may take a moment."""
        wait_until(lambda: self.line() == text, f'the line "{text}"', 10)

    def run(self, line):
        """Types the line, ends it, and returns what came until the next prompt, without the CRs."""
        self.pump()
        mark = len(self.output)
        self.type(line + "\r")
        wait_until(lambda: self.line() == PROMPT, "the next prompt", 20)
        return self.output[mark:].decode(errors="replace").replace("\r", "")

    def modes(self):
        return termios.tcgetattr(self.slave)[3]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        os.close(self.master)
        os.close(self.slave)


def raw(modes):
    return not modes & (termios.ICANON | termios.ECHO)


def test_editing_history_and_completion_match_the_screen(scanner):
    term = Terminal()
    try:
        assert raw(term.modes())
        help_text = term.run("he")
        assert help_text.startswith("help \n * help\n") and " * sys threads get" in help_text

        term.type("sys uxer get")
        term.type(LEFT * 7 + RIGHT + "\x7f" + "s")
        term.shows_line(PROMPT + " sys user get")
        assert term.screen.cursor.x == len(PROMPT) + 1 + 6
        assert "\nroot\n" in term.run("")

        term.type("sys in\t")
        term.shows_line(PROMPT + " sys info get")
        assert "ram usage(" in term.run("")

        term.type("sys\t\t")
        term.wait_for("sys exit\nsys user get\nsys info get\nsys threads get")
        term.type("x")
        term.shows_line(PROMPT + " sys x")  # completed with its blank
        term.type("\x7f" * 5)
        term.shows_line(PROMPT)

        term.type(UP)
        term.shows_line(PROMPT + " sys info get")
        term.type(UP + UP)
        term.shows_line(PROMPT + " help")
        term.type(UP + DOWN)  # nothing is older
        term.shows_line(PROMPT + " sys user get")
        term.type(DOWN + DOWN)
        term.shows_line(PROMPT)
        term.type(DOWN + "a")  # nothing is newer than the line being typed
        term.shows_line(PROMPT + " a")
        term.type("\x7f")
        term.shows_line(PROMPT)

        term.type("x" * 70)
        term.shows_line(PROMPT + " " + "x" * 62)
        assert "command unsupported: " + "x" * 62 in term.run("")

        term.run("sys exit")
        term.wait_for("Exit ZarpoCli")
        assert term.process.wait(timeout=10) == 0
        assert not raw(term.modes())
    finally:
        term.close()


def test_the_end_of_input_leaves_like_sys_exit_and_sigterm_does_not(scanner):
    term = Terminal()
    try:
        term.process.send_signal(signal.SIGTERM)
        term.process.send_signal(signal.SIGINT)
        time.sleep(0.3)
        assert term.process.poll() is None
    finally:
        term.close()
    done = subprocess.run(["/data/app/bin/qz_cli"], input="sys user get\r", capture_output=True,
                          text=True, timeout=20)
    assert done.returncode == 0 and done.stdout.endswith("Exit ZarpoCli\n")
    assert "\nroot\n" in done.stdout


def test_a_log_level_set_on_a_live_service_reads_back(scanner):
    Path("/data/sbin/restart.sh").write_text("#!/bin/sh\n")  # the monitor misses the others
    scanner.start_service("qz_monitor")
    term = Terminal()
    try:
        assert "log level(INFO)" in term.run("log level get QZ_MONITOR_ID")
        term.run("log level set QZ_MONITOR_ID qz_monitor WARN")
        assert "log level(WARN)" in term.run("log level get QZ_MONITOR_ID")
        stored = list(Path("/log").glob("**/.dbg_trace_lvls_qz_monitor"))
        assert stored and "qz_monitor 80" in stored[0].read_text()

        answer = term.run("log level get QZ_UPLOAD_ID")
        assert "WARN: REQUEST ERROR" in answer and "log level UNKNOWN!" in answer
        assert "Threads Num:50" in term.run("sys threads get QZ_MONITOR_ID")
        term.run("log pack /log/qz_monitor /tmp/packs 20000101 20991231")
        assert list(Path("/tmp/packs").glob("logs_*.tar.gz"))
        status = term.run("app status get")
        assert "Application QZ_MONITOR_ID [App_id=8]" in status
        assert "Application QZ_UX_ID (3) is not running." in status
    finally:
        term.close()


def test_guest_and_strangers_get_their_commands(scanner):
    guest = Terminal(["unshare", "--user", "--map-user=1000", "--map-group=1000"])
    try:
        assert "\nguest\n" in guest.run("sys user get")
        help_text = guest.run("help")
        assert " * sys exit" in help_text and " * gnss angle set" in help_text
        for absent in ("sys threads get", "app status get", "sys wifi start", "sys wifi stop"):
            assert absent not in help_text
        answer = guest.run("app status get")
        assert "command unsupported: app" in answer and "Arg[2] = get" in answer
        assert "ARG[0] MUST BE IN RANGE:[10, 50]" in guest.run("gnss angle set 9")
    finally:
        guest.close()

    stranger = Terminal(["unshare", "--user", "--map-user=4242", "--map-group=4242"])
    try:
        answer = stranger.run("help")
        assert "command unsupported: help" in answer and "Arg[0] = help" in answer
    finally:
        stranger.close()
