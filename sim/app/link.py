"""One connection to the scanner: sends messages, keeps those received, and beats the heart."""

import collections
import socket
import threading
import time

from sim.app import mavlink
from sim.app.messages import BY_NAME

TCP_ADDRESS = ("127.0.0.1", 8984)
BLUETOOTH_ADDRESS = "/run/bluetooth/rfcomm1"
HEARTBEAT_PERIOD_S = 0.5
TIMEOUT_S = 60


def connect(address, timeout=TIMEOUT_S):
    """A socket to a (host, port) or to a local path, tried until the scanner listens."""
    deadline = time.monotonic() + timeout
    while True:
        connection = socket.socket(socket.AF_UNIX if isinstance(address, str) else socket.AF_INET)
        try:
            connection.connect(address)
            return connection
        except OSError:
            connection.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class Link:
    """`received[name]` lists every message of that name so far, `frames` their raw frames."""

    def __init__(self, address=TCP_ADDRESS, client_type=1, session="app", heartbeat=True):
        self.received = collections.defaultdict(list)
        self.frames = []
        self._identity = {"clientType": client_type, "sessionId": session}
        self._socket = connect(address)
        self._sequence = 0
        self._send_lock = threading.Lock()
        self._changed = threading.Condition()
        self._closed = threading.Event()
        self._error = None
        threading.Thread(target=self._receive, daemon=True).start()
        if heartbeat:
            threading.Thread(target=self._beat, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        try:
            self._socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass  # the scanner closed first
        self._closed.wait(TIMEOUT_S)
        with self._send_lock:
            self._socket.close()

    def wait_closed(self, timeout=TIMEOUT_S):
        """Whether the scanner closed the connection in time."""
        return self._closed.wait(timeout)

    def send(self, name, /, **fields):
        layout = BY_NAME[name]
        with self._send_lock:
            self._socket.sendall(mavlink.encode(layout, layout.pack(**fields), self._sequence))
            self._sequence += 1

    def send_bytes(self, data):
        with self._send_lock:
            self._socket.sendall(data)

    def send_heartbeat(self):
        self.send("slam_heart_beat", **self._identity)

    def wait_for(self, name, condition=lambda message: True, *, since=None, timeout=TIMEOUT_S):
        """The next such message; with `since`, the first from that index of `received[name]` on.
        Both are named, so that a time-out cannot pass for an index."""
        deadline = time.monotonic() + timeout
        with self._changed:
            messages = self.received[name]
            index = len(messages) if since is None else since
            while True:
                for message in messages[index:]:
                    if condition(message):
                        return message
                index = len(messages)
                if self._closed.is_set():
                    raise ConnectionError(f"closed while waiting for {name}") from self._error
                # Other messages wake the wait as well, so the deadline is checked on its own.
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no such {name} in {timeout:.0f} s; the last was "
                                       f"{messages[-1:]}")
                self._changed.wait(left)

    def request(self, name, /, answer=None, **fields):
        """Sends a message and returns its answer, which by default has the same name."""
        answer = answer or name
        since = len(self.received[answer])
        self.send(name, **fields)
        return self.wait_for(answer, since=since)

    def _receive(self):
        decoder = mavlink.Decoder()
        try:
            while data := self._socket.recv(65536):
                with self._changed:
                    for layout, payload, frame in decoder.feed(data):
                        self.received[layout.name].append(layout.unpack(payload))
                        self.frames.append(frame)
                    self._changed.notify_all()
        except (OSError, ValueError) as error:
            self._error = error
        with self._changed:
            self._closed.set()
            self._changed.notify_all()

    def _beat(self):
        try:
            self.send_heartbeat()
            while not self._closed.wait(HEARTBEAT_PERIOD_S):
                self.send_heartbeat()
        except OSError:
            pass  # the receiving thread reports the end of the connection
