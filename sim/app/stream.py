"""The app's end of the live stream of poses and points (docs/live_stream.md)."""

import socket
import struct
import threading
import time
from collections import namedtuple

import numpy as np

UDP_ADDRESS = ("127.0.0.1", 8997)

Pose = namedtuple("Pose", "sequence time roll pitch yaw x y z distance speed")

_POINT = np.dtype([("us", "<i4"), ("mm", "<i4", 3), ("intensity", "<u2"), ("rgb", "u1", 3)])
_POSE_TYPE, _POINT_TYPE = 0xF0, 0xE0
_HEARTBEAT_S = 5


class Stream:
    """Registers as the client and keeps every datagram. Reading one checks its length and sum."""

    def __init__(self, address=UDP_ADDRESS, heartbeat=True):
        self.datagrams = []
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32 << 20)
        self._socket.connect(address)
        self.send_heartbeat()
        threading.Thread(target=self._receive, daemon=True).start()
        if heartbeat:
            threading.Thread(target=self._beat, daemon=True).start()

    def send_heartbeat(self):
        self._socket.send(b"hello")

    def poses(self):
        return [Pose(*struct.unpack_from("<Hd24x8d", d, 8)) for d in self._of_type(_POSE_TYPE)]

    def point_sequences(self):
        return [struct.unpack_from("<H", d, 8)[0] for d in self._of_type(_POINT_TYPE)]

    def points(self):
        """A row per point: time, x, y, z, intensity, red, green, blue."""
        rows = [np.empty((0, 8))]
        for datagram in self._of_type(_POINT_TYPE):
            *base, seconds = struct.unpack_from("<3iI", datagram, 11)
            p = np.frombuffer(datagram[27:-2], _POINT)
            columns = (seconds + p["us"] / 1e6, base + p["mm"] / 1e3, p["intensity"], p["rgb"])
            rows.append(np.column_stack(columns))
        return np.concatenate(rows)

    def _of_type(self, packet_type):
        for datagram in list(self.datagrams):
            if datagram[6] == packet_type:
                assert datagram[:4] == struct.pack("<2sH", b"\xaa\x55", len(datagram))
                assert datagram[-2:] == struct.pack("<H", sum(datagram[:-2]) % 65536)
                yield datagram

    def _receive(self):
        while True:
            try:
                self.datagrams.append(self._socket.recv(2048))
            except ConnectionRefusedError:
                pass  # nobody listened to a heartbeat

    def _beat(self):
        while True:
            time.sleep(_HEARTBEAT_S)
            try:
                self.send_heartbeat()
            except ConnectionRefusedError:
                pass
