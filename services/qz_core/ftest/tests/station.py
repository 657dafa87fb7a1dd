"""The factory test station's end of qz_core's two channels, written from the wire formats alone."""

import binascii
import hashlib
import hmac
import socket
import struct

from sim.app.link import connect

COMMAND_ADDRESS = ("127.0.0.1", 7267)
FILE_ADDRESS = ("127.0.0.1", 7268)
TIMEOUT_S = 40


def command_frame(text):
    data = text.encode()
    return b"QZFT" + struct.pack("<H", len(data)) + data + struct.pack("<H", binascii.crc_hqx(data, 0))


def file_frame(kind, item, data=b""):
    head = b"FILE" + bytes([kind, item]) + struct.pack("<H", len(data)) + data
    return head + struct.pack("<H", sum(head) & 0xFFFF)


def receive_exactly(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


class Station:
    """Requests on the command channel; an answer is the text after the echoed request."""

    def __init__(self):
        self.connection = connect(COMMAND_ADDRESS)
        self.connection.settimeout(TIMEOUT_S)

    def send(self, *texts):
        self.connection.sendall(b"".join(command_frame(text) for text in texts))

    def receive(self):
        magic, length = struct.unpack("<4sH", receive_exactly(self.connection, 6))
        assert magic == b"QZFT"
        text = receive_exactly(self.connection, length)
        (crc,) = struct.unpack("<H", receive_exactly(self.connection, 2))
        assert crc == binascii.crc_hqx(text, 0)
        return text.decode()

    def ask(self, text):
        self.send(text)
        request, answer = self.receive().split("\r\n")
        assert request == text
        return answer

    def close(self):
        self.connection.close()


class FileStation:
    def __init__(self):
        self.connection = connect(FILE_ADDRESS)
        self.connection.settimeout(TIMEOUT_S)

    def ask(self, kind, item, data=b""):
        self.connection.sendall(file_frame(kind, item, data))
        head = receive_exactly(self.connection, 8)
        magic, kind, item, length = struct.unpack("<4sBBH", head)
        assert magic == b"FILE"
        data = receive_exactly(self.connection, length)
        (checksum,) = struct.unpack("<H", receive_exactly(self.connection, 2))
        assert checksum == sum(head + data) & 0xFFFF
        return kind, item, data

    def authenticate(self, secret):
        kind, _, challenge = self.ask(6, 0)
        assert (kind, len(challenge)) == (134, 32)
        return self.ask(8, 0, hmac.new(secret, challenge, hashlib.sha256).digest())[0]

    def close(self):
        self.connection.close()


def wait_for_port(address):
    connect(address).close()


def port_is_open(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0
