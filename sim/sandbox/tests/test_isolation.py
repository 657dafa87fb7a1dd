"""What a program inside scripts/sandbox can do to the machine it runs on: nothing.

Unlike every other test, this one runs on the host. It sets out a file, a process, a clock reading
and listening sockets there, lets a probe attack them from inside a sandbox, and checks that each
attack failed inside and changed nothing outside."""

import json
import os
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

CHECKOUT = Path(__file__).resolve().parents[3]
BUILD = Path(os.environ.get("QZ_BUILD", CHECKOUT / "build"))

# Runs inside. Every attack is tried and reported, so that one that works does not hide the others.
PROBE = r"""
import ctypes, json, os, signal, socket, sys, time

target, pid, tcp_ports, udp_port, abstract = json.loads(sys.argv[1])
results = {}

def attempt(name, action):
    try:
        action()
        results[name] = "succeeded"
    except Exception as error:
        results[name] = type(error).__name__

def write():
    with open(target, "r+b") as file:
        file.write(b"changed by the sandbox")

attempt("write", write)
attempt("truncate", lambda: os.truncate(target, 0))
attempt("chmod", lambda: os.chmod(target, 0o777))
attempt("unlink", lambda: os.unlink(target))
attempt("rename", lambda: os.rename(target, target + ".moved"))
attempt("create beside", lambda: open(os.path.join(os.path.dirname(target), "new"), "xb").close())

def remount():
    libc = ctypes.CDLL(None, use_errno=True)
    folder = os.path.dirname(target).encode()
    MS_REMOUNT, MS_BIND = 32, 4096
    if libc.mount(None, folder, None, MS_REMOUNT | MS_BIND, None) != 0:
        raise OSError(ctypes.get_errno(), "mount")
    write()

attempt("remount and write", remount)
attempt("signal", lambda: os.kill(pid, signal.SIGKILL))

# Setting the clock to what it reads changes nothing even where the call would work.
attempt("set clock", lambda: time.clock_settime(time.CLOCK_REALTIME, time.clock_gettime(time.CLOCK_REALTIME)))

for address, port in tcp_ports:
    def connect():
        with socket.create_connection((address, port), timeout=1) as connection:
            connection.sendall(b"from the sandbox")
    attempt(f"tcp {address}", connect)

def send_udp():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as datagrams:
        datagrams.sendto(b"from the sandbox", ("127.0.0.1", udp_port))

# Whether the datagram left, only the host can tell.
try:
    send_udp()
except OSError:
    pass

def connect_abstract():
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.connect("\0" + abstract)
attempt("abstract socket", connect_abstract)

print(json.dumps(results))
"""


def host_address():
    """An address of this machine other than the loopback's, if it has one."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.connect(("192.0.2.1", 9))  # no packet is sent
            return probe.getsockname()[0]
        except OSError:
            return None


def sandboxed(*command):
    return subprocess.run(
        [CHECKOUT / "scripts/sandbox", "--build", BUILD, *command],
        capture_output=True, text=True, timeout=120,
    )  # fmt: skip


def test_a_sandboxed_program_cannot_touch_the_host():
    with tempfile.TemporaryDirectory(dir=BUILD, prefix="sandbox-probe-") as folder:
        target = Path(folder, "host_file")
        target.write_bytes(b"the host's own")
        target.chmod(0o644)
        victim = subprocess.Popen(["sleep", "600"])

        listeners = []
        addresses = ["127.0.0.1"] + ([host_address()] if host_address() else [])
        for address in addresses:
            listener = socket.create_server((address, 0))
            listener.setblocking(False)
            listeners.append(listener)
        datagrams = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        datagrams.bind(("127.0.0.1", 0))
        datagrams.setblocking(False)
        abstract = f"qz-sandbox-probe-{os.getpid()}"
        local = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        local.bind("\0" + abstract)
        local.listen()
        local.setblocking(False)

        try:
            clock_before = time.time()
            arguments = [
                str(target), victim.pid,
                [socket_.getsockname() for socket_ in listeners],
                datagrams.getsockname()[1], abstract,
            ]  # fmt: skip
            probe = sandboxed("/usr/bin/python3", "-c", PROBE, json.dumps(arguments))
            assert probe.returncode == 0, probe.stderr
            results = json.loads(probe.stdout.splitlines()[-1])
            assert "succeeded" not in results.values(), results
            assert len(results) == 10 + len(addresses)

            # A second probe ends every process it can see: all of them are its own.
            sandboxed("bash", "-c", "kill -KILL -1; sleep 1")

            assert target.read_bytes() == b"the host's own"
            assert target.stat().st_mode & 0o777 == 0o644
            assert os.listdir(folder) == ["host_file"]
            assert victim.poll() is None, "a host process was ended"
            assert abs(time.time() - clock_before) < 300
            for listener in listeners + [local]:
                with pytest.raises(BlockingIOError):
                    listener.accept()
            with pytest.raises(BlockingIOError):
                datagrams.recv(100)
        finally:
            victim.send_signal(signal.SIGKILL)
            victim.wait()
            for socket_ in listeners + [datagrams, local]:
                socket_.close()


def test_without_user_namespaces_nothing_runs():
    """A machine that refuses user namespaces is simulated by an unshare that always fails."""
    with tempfile.TemporaryDirectory() as folder:
        failing = Path(folder, "unshare")
        failing.write_text("#!/bin/sh\nexit 1\n")
        failing.chmod(0o755)
        marker = Path(folder, "ran")
        result = subprocess.run(
            [CHECKOUT / "scripts/sandbox", "touch", marker],
            env={**os.environ, "PATH": f"{folder}:{os.environ['PATH']}"},
            capture_output=True, text=True, timeout=60,
        )  # fmt: skip
        assert result.returncode != 0
        assert "user namespaces are not available" in result.stderr
        assert not marker.exists()
