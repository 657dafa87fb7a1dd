"""MAVLink v2 framing, unsigned."""

import struct

from sim.app.messages import BY_ID

MAGIC = 0xFD
HEADER_BYTES = 10
CHECKSUM_BYTES = 2
APP_SYSTEM_ID = 255
APP_COMPONENT_ID = 190


def checksum(data):
    """CRC-16/MCRF4XX."""
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = crc >> 1 ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def encode(layout, payload, sequence=0):
    payload = payload.rstrip(b"\0") or b"\0"
    body = bytes([len(payload), 0, 0, sequence % 256, APP_SYSTEM_ID, APP_COMPONENT_ID])
    body += layout.id.to_bytes(3, "little") + payload
    return bytes([MAGIC]) + body + struct.pack("<H", checksum(body + bytes([layout.crc_extra])))


class Decoder:
    """Cuts the device's byte stream into frames. The stream is reliable, so damage is an error."""

    def __init__(self):
        self._pending = b""

    def feed(self, data):
        """Yields (layout, payload, whole frame) for each frame that the data completes."""
        self._pending += data
        while len(self._pending) >= HEADER_BYTES:
            end = HEADER_BYTES + self._pending[1] + CHECKSUM_BYTES
            if len(self._pending) < end:
                return
            frame, self._pending = self._pending[:end], self._pending[end:]
            layout = BY_ID.get(int.from_bytes(frame[7:HEADER_BYTES], "little"))
            if frame[0] != MAGIC or layout is None:
                raise ValueError(f"not a frame of the app link: {frame.hex()}")
            body, sent = frame[1:-CHECKSUM_BYTES], frame[-CHECKSUM_BYTES:]
            if checksum(body + bytes([layout.crc_extra])) != int.from_bytes(sent, "little"):
                raise ValueError(f"wrong checksum: {frame.hex()}")
            yield layout, frame[HEADER_BYTES:-CHECKSUM_BYTES], frame
