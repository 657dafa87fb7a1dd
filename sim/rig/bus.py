"""A place on the message bus, for standing in for services that do not run and for listening."""

import os
import re
import socket
import struct
import threading
from pathlib import Path

from sim.rig.waiting import wait_until

_EVENTS_HEADER = Path(__file__).parents[2] / "messages/events.h"
EVENT_IDS = {
    name: int(number)
    for name, number in re.findall(r"X\(MSG_ID_(\w+), (\d+)\)", _EVENTS_HEADER.read_text())
}
APP_IDS = {
    "qz_sys": 1, "qz_core": 2, "qz_ux": 3, "qz_slam": 4, "qz_camera": 5,
    "qz_nav": 6, "qz_power": 7, "qz_monitor": 8, "qz_upload": 9,
}  # fmt: skip

_OWN_APP_ID = 15
_BIND, _APP_DATA = 1, 9
_HEADER = struct.Struct("<qQQiiHHiH6x")


def _channel_path(app_id):
    return f"/tmp/sal_0_{app_id}_0"


def _connect(app_id):
    channel = socket.socket(socket.AF_UNIX)
    try:
        channel.connect(_channel_path(app_id))
    except OSError:
        channel.close()
        raise
    return channel


def _receive(channel, size):
    data = channel.recv(size, socket.MSG_WAITALL) if size else b""
    if len(data) < size:
        raise ConnectionError("the channel was closed")
    return data


def _request(channel, data):
    channel.sendall(struct.pack("<IIQ", 1, 0, len(data)) + data)
    size, status, _ = struct.unpack("<QII", _receive(channel, 16))
    return status, _receive(channel, size)


def is_registered(service):
    """Whether the name server knows the service, which then receives its events."""
    try:
        with _connect(APP_IDS["qz_sys"]) as names:
            return _request(names, struct.pack("<Ii", _APP_DATA, APP_IDS[service]))[1][2] == 1
    except OSError:
        return False


class Bus:
    """Hears every event. Events are named without their prefix: "PROJECT_START"."""

    def __init__(self):
        self._events = []
        Path(_channel_path(_OWN_APP_ID)).unlink(missing_ok=True)
        self._listener = socket.socket(socket.AF_UNIX)
        self._listener.bind(_channel_path(_OWN_APP_ID))
        self._listener.listen()
        threading.Thread(target=self._accept, daemon=True).start()

        self._names = _connect(APP_IDS["qz_sys"])
        ids = EVENT_IDS.values()
        request = struct.pack(f"<Ii{len(ids)}i", _BIND, _OWN_APP_ID, *ids)
        assert _request(self._names, request)[0]

    def publish(self, event, payload=b""):
        """Returns once every running service that subscribed has the event in its queue."""
        header = _HEADER.pack(0, len(payload), 0, EVENT_IDS[event], 0, _OWN_APP_ID, 0, 0, 0)
        for service, app_id in APP_IDS.items():
            if service != "qz_sys" and os.path.exists(_channel_path(app_id)):
                try:
                    with _connect(app_id) as channel:
                        _request(channel, header + payload)
                except ConnectionError:
                    pass  # the socket of a service that has gone

    def heard(self, event):
        """The payloads that the services have published since the last `clear`, oldest first."""
        return [payload for event_id, payload in list(self._events) if event_id == EVENT_IDS[event]]

    def wait_for(self, event, where=lambda payload: True, timeout=60.0):
        """The first payload of `heard` that satisfies `where`."""
        return wait_until(lambda: [p for p in self.heard(event) if where(p)], event, timeout)[0]

    def clear(self):
        self._events.clear()

    def _accept(self):
        while True:
            channel, _ = self._listener.accept()
            threading.Thread(target=self._serve, args=(channel,), daemon=True).start()

    def _serve(self, channel):
        with channel:
            try:
                while True:
                    _, _, size = struct.unpack("<IIQ", _receive(channel, 16))
                    message = _receive(channel, size)
                    self._events.append((_HEADER.unpack_from(message)[3], message[_HEADER.size :]))
                    channel.sendall(struct.pack("<QII", 0, 1, 0))
            except ConnectionError:
                pass
