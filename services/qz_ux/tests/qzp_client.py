"""A client of the receiver protocol on port 1212, written from the protocol's description alone.

Transfer frame: "$$", channel, sequence, length (at most 250), payload, CR LF. Business packet:
04 11, type, serial (u32), u32 1, payload length (u16), payload, u32 0, 09 "$"; big-endian. A
payload is blocks of u16 id, u16 length, data; a command begins with block 1 holding its group.
NMEA sentences arrive on the same stream, unframed.
"""

import socket
import struct
import threading
import time

from sim.rig.waiting import wait_until

PORT = 1212


def block(block_id, data=b""):
    return struct.pack(">HH", block_id, len(data)) + data


def command(group, *blocks):
    return block(1, struct.pack(">H", group)) + b"".join(blocks)


def business(payload, serial=0x1234, kind=0):
    header = b"\x04\x11" + struct.pack(">BIIH", kind, serial, 1, len(payload))
    return header + payload + struct.pack(">I", 0) + b"\x09$"


def transfer(data, channel=0):
    pieces = [data[at : at + 250] for at in range(0, len(data), 250)]
    return b"".join(
        b"$$" + bytes([channel, seq % 251, len(piece)]) + piece + b"\r\n"
        for seq, piece in enumerate(pieces)
    )


def packet(*commands, serial=0x1234):
    return transfer(business(b"".join(commands), serial))


def blocks_of(payload):
    """[(id, data)] of a payload."""
    found, at = [], 0
    while at + 4 <= len(payload):
        block_id, length = struct.unpack_from(">HH", payload, at)
        found.append((block_id, payload[at + 4 : at + 4 + length]))
        at += 4 + length
    return found


class Answer:
    def __init__(self, kind, serial, payload):
        self.kind, self.serial = kind, serial
        self.blocks = blocks_of(payload)
        self.group = struct.unpack(">H", self.blocks[0][1])[0] if self.blocks else None

    def item(self, block_id):
        return next(data for found, data in self.blocks if found == block_id)

    def __repr__(self):
        items = ", ".join(f"{i:#06x}:{len(d)}" for i, d in self.blocks[1:])
        return f"Answer(group={self.group}, serial={self.serial:#x}, {items})"


class StreamSplitter:
    """Separates the frames of a received stream from NMEA sentences."""

    def __init__(self):
        self.held = b""
        self.business = b""
        self.answers, self.sentences, self.sequences = [], [], []

    def feed(self, data):
        self.held += data
        while True:
            start = self.held.find(b"$")
            if start < 0:
                self.held = b""
                return
            rest = self.held[start:]
            if rest.startswith(b"$$"):
                if len(rest) < 5 or len(rest) < 7 + rest[4]:
                    self.held = rest
                    return
                length = rest[4]
                if rest[5 + length : 7 + length] == b"\r\n":
                    self.sequences.append(rest[3])
                    self._business(rest[5 : 5 + length])
                    self.held = rest[7 + length :]
                else:
                    self.held = rest[1:]
                continue
            if len(rest) < 2:
                self.held = rest
                return
            end = rest.find(b"\r\n")
            if end < 0:
                self.held = rest
                return
            self.sentences.append(rest[: end + 2].decode())
            self.held = rest[end + 2 :]

    def _business(self, payload):
        self.business += payload
        while len(self.business) >= 19:
            assert self.business[:2] == b"\x04\x11", self.business[:16]
            kind, serial, one, length = struct.unpack_from(">BIIH", self.business, 2)
            if len(self.business) < 19 + length:
                return
            whole = self.business[: 19 + length]
            assert one == 1 and whole[-6:] == b"\0\0\0\0\x09$", whole[-6:]
            self.answers.append(Answer(kind, serial, whole[13 : 13 + length]))
            self.business = self.business[19 + length :]


class Client:
    """Reads on a thread of its own while the test sends."""

    def __init__(self, port=PORT, read=True):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.stream = StreamSplitter()
        self.raw = b""
        self.closed = threading.Event()
        self._lock = threading.Lock()
        if read:
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.socket.recv(65536)
            except OSError:
                data = b""
            if not data:
                self.closed.set()
                return
            with self._lock:
                self.raw += data
                self.stream.feed(data)

    def send(self, data):
        self.socket.sendall(data)

    @property
    def answers(self):
        with self._lock:
            return list(self.stream.answers)

    @property
    def sentences(self):
        with self._lock:
            return list(self.stream.sentences)

    def wait_answers(self, count, what="answers", timeout=30.0):
        return wait_until(lambda: len(self.answers) >= count and self.answers, what, timeout)

    def ask(self, *commands, count=1, serial=0x1234):
        """Sends one packet and returns the answers it brought."""
        before = len(self.answers)
        self.send(packet(*commands, serial=serial))
        return self.wait_answers(before + count, f"{count} answers")[before:]

    def quiet(self, seconds=0.5):
        """The answers that arrive within a moment; for commands that get none."""
        before = len(self.answers)
        time.sleep(seconds)
        return self.answers[before:]

    def close(self):
        self.socket.close()
