"""The receiver-protocol server of ports 1212 and 666, against a client of its own making."""

import json
import os
import random
import socket
import struct
import zlib
from pathlib import Path

from services.qz_nav.tests.navigation import PipeReader, open_pipe
from services.qz_ux.tests.device import start_service
from services.qz_ux.tests.qzp_client import Client, block, business, command, packet, transfer
from sim.rig.waiting import wait_until

STATUS, DATALINK_GET, GNSS_SET, GNSS_GET, SYSTEM_GET = 19, 51, 14, 15, 11


def start_server(scanner):
    bus = start_service(scanner)
    scanner.wait_for_log("qz_ux", "rtk_qzp_init ok")
    return bus


def status_request(size=None, serial=1):
    """A system-status request whose packet has `size` bytes."""
    padding = 4 if size is None else size - 19 - 10
    return business(command(STATUS, block(0x0801, bytes(padding))), serial)


def test_a_packet_cut_anywhere_runs_once_beside_another_client(scanner):
    start_server(scanner)
    first, second = Client(), Client()
    wire = transfer(status_request(600))
    assert len(wire) == 600 + 3 * 7
    other = packet(command(DATALINK_GET, block(0x1503)), serial=0x10000)
    for cut in range(1, len(wire)):
        first.send(wire[:cut])
        second.send(other[: cut % len(other)])
        second.send(other[cut % len(other) :])
        first.send(wire[cut:])
        first.wait_answers(2 * cut, f"the answers to the packets cut at {cut}")
    assert first.quiet() == [] and second.wait_answers(2 * (len(wire) - 1))
    for client in (first, second):
        groups = [answer.group for answer in client.answers]
        assert groups.count(STATUS) == groups.count(DATALINK_GET) == len(wire) - 1

    (status,) = first.ask(command(STATUS, block(0x0801, b"\0" * 4)), serial=77)
    assert (status.kind, status.serial, status.group) == (1, 77, STATUS)
    info = status.item(0x0801)
    (count,) = struct.unpack_from(">H", info)
    parts = dict(_blocks(info[2:]))
    assert count == 4 and list(parts) == [0x0304, 0x0314, 0x0310, 0x1505]
    assert [len(parts[i]) for i in (0x0304, 0x0314, 0x1505)] == [12, 208, 40]
    assert struct.unpack(">If", parts[0x0304][:8]) == (1, 0.0)
    assert parts[0x0314][4:16] == b"VS2600000001" and parts[0x0314][72:78] == b"1.0.1\0"
    texts = _counted_texts(parts[0x0310], 3)
    assert texts[2] == "1.7.33" and len(parts[0x0310]) == sum(map(len, texts)) + 13

    # Too short an item, and a request without it, are not answered.
    first.send(packet(command(STATUS, block(0x0801, b"\0\0"))))
    first.send(packet(command(STATUS, block(0x0802, b"\0\0\0\0"))))
    assert first.quiet() == []


def _blocks(data):
    at = 0
    while at + 4 <= len(data):
        block_id, length = struct.unpack_from(">HH", data, at)
        yield block_id, data[at + 4 : at + 4 + length]
        at += 4 + length


def _counted_texts(data, count):
    texts, at = [], 0
    for _ in range(count):
        (length,) = struct.unpack_from(">H", data, at)
        assert data[at + 1 + length] == 0
        texts.append(data[at + 2 : at + 1 + length].decode())
        at += 2 + length
    return texts


def test_ten_clients_get_everything_and_a_dead_one_delays_nobody(scanner):
    start_server(scanner)
    clients = [Client() for _ in range(9)]
    dead = socket.socket()
    dead.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    dead.connect(("127.0.0.1", 1212))
    eleventh = Client()
    assert eleventh.closed.wait(10)

    asker = clients[0]
    requests = 1500
    for serial in range(requests):
        asker.send(packet(command(DATALINK_GET, block(0x1503), block(0x1505)), serial=serial))
    for client in clients:
        answers = client.wait_answers(2 * requests, "every answer", timeout=60)
        assert [a.serial for a in answers] == [s for s in range(requests) for _ in (0, 1)]
        assert [a.item(0x1503 if i % 2 == 0 else 0x1505) for i, a in enumerate(answers[:2])] == [
            b"\0\4", struct.pack(">III", 32, 8, 1) + bytes(28)]  # fmt: skip

    # A client that is gone is closed at the next answer, and its place taken again.
    dead.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    dead.close()
    asker.ask(command(DATALINK_GET, block(0x1503)))
    newcomer = Client()
    assert len(asker.ask(command(DATALINK_GET, block(0x1503)))) == 1
    assert newcomer.wait_answers(1) and not newcomer.closed.is_set()


def test_mutated_packets_harm_nothing(scanner):
    start_server(scanner)
    client = Client()
    rng = random.Random(7)
    good = [
        command(STATUS, block(0x0801, bytes(4))),
        command(GNSS_GET, block(0x0451), block(0x045A), block(0x046A)),
        command(SYSTEM_GET, block(0x0304), block(0x0306), block(0x0323)),
        command(GNSS_SET, block(0x0457, struct.pack(">dBB", 0, 1, 1) + bytes(20))),
        command(50, block(0x1504, struct.pack(">I", 3) + b"abc")),
        command(34, block(0x0A0F, struct.pack(">I", 65) + struct.pack(">I", 0) + bytes(6))),
        command(46, block(0x110C, struct.pack(">I", 2) + b"ab")),
        command(38, block(0x0B0A, bytes(45))),
        command(42, block(0x1411, struct.pack(">II", 1, 2) + b"ab")),
    ]
    for _ in range(3000):
        payload = bytearray(b"".join(rng.sample(good, rng.randint(1, 3))))
        for _ in range(rng.randint(1, 4)):
            payload[rng.randrange(len(payload))] = rng.randrange(256)
        payload = payload[: rng.randint(1, len(payload))]
        client.send(packet(bytes(payload)))
    client.send(b"$$" + bytes([0, 0, 250]) + bytes(100))  # an unfinished frame
    client.send(b"\r\n" * 200)
    client.quiet()
    (answer,) = client.ask(command(DATALINK_GET, block(0x1503)), serial=0xABCDEF)
    assert (answer.serial, answer.item(0x1503)) == (0xABCDEF, b"\0\4")


class FakeNavigation:
    """The pipe ends of qz_nav, for a qz_ux that runs alone."""

    def __init__(self):
        self.sent = PipeReader("/tmp/fif_ux_to_data")
        self._to_ux = open_pipe("/tmp/fif_data_to_ux")

    def send(self, kind, payload):
        frame = struct.pack("<3sBH2xH18x", b"\xaa\x44\x12", 28, kind, len(payload)) + payload
        os.write(self._to_ux, frame + struct.pack("<I", zlib.crc32(frame, 0xFFFFFFFF) ^ 0xFFFFFFFF))

    def frames(self, kind):
        data, at, payloads = bytes(self.sent.data), 0, []
        while at + 32 <= len(data):
            frame_kind, size = struct.unpack_from("<H2xH", data, at + 4)
            if frame_kind == kind:
                payloads.append(data[at + 28 : at + 28 + size])
            at += 32 + size
        return payloads

    def wait_frames(self, kind, count):
        return wait_until(lambda: len(self.frames(kind)) >= count and self.frames(kind), f"{kind}")


def gga(time):
    body = f"GPGGA,{time},3030.0000,N,11424.0000,E,4,20,0.6,30.0,M,-10.0,M,1.0,0000"
    checksum = 0
    for char in body:
        checksum ^= ord(char)
    return f"${body}*{checksum:02X}\r\n".encode()


def test_settings_reach_qz_nav_and_its_data_reach_the_clients(scanner):
    nav = FakeNavigation()
    start_server(scanner)
    client = Client()
    nav.wait_frames(26, 1)  # the stored mask, sent when the board is ready

    answers = client.ask(
        command(GNSS_SET, block(0x0451, b"\x14"), block(0x046A, struct.pack(">Q", 1 << 32))),
        count=2,
    )
    assert [(a.group, a.serial, a.item(2)) for a in answers] == [
        (GNSS_SET, 0x0451, b"\0\1"), (GNSS_SET, 0x046A, b"\0\1")]  # fmt: skip
    assert nav.wait_frames(26, 2)[-1] == struct.pack("<i", 20)
    assert nav.wait_frames(27, 2)[-1] == struct.pack("<i", 300)
    stored = json.loads(Path("/userconfig/gnss_config.json").read_text())["userCfg"]
    assert (stored["angleMask"], stored["rtkTimeout"]) == (20, 300)
    (timeout,) = client.ask(command(GNSS_GET, block(0x046A)))
    assert timeout.item(0x046A) == struct.pack(">II", 1, 0)

    # GGA at 2 Hz: only the whole and half seconds pass, unframed.
    (subscribed,) = client.ask(command(GNSS_SET, block(0x0408, struct.pack(">H", 8))))
    assert subscribed.serial == 0x0408
    for tenth in range(20):
        nav.send(1, gga(f"1200{tenth // 10:02d}.{tenth % 10}0"))
    wait_until(lambda: len(client.sentences) == 4, "four sentences")
    assert client.sentences == [gga(t).decode() for t in ("120000.00", "120000.50", "120001.00",
                                                          "120001.50")]  # fmt: skip

    # Records are thinned to once a second and one track in five.
    for seconds in (100.0, 100.5):
        nav.send(11, struct.pack("<3dIId", 0.5, 2.0, 30.0, 4, 2300, seconds) + bytes(64))
    nav.send(12, struct.pack("<II", 2300, 345600000))
    nav.send(12, struct.pack("<II", 2300, 345600100))
    track = struct.pack("<7I", 2, 0, 0, 0, 0, 0, 1) + struct.pack("<B3xIIH2x5f2i", 5, 0, 45, 180,
                                                                 41.7, 0, 0, 0, 0, 1, 0)  # fmt: skip
    for _ in range(10):
        nav.send(15, track + bytes(2844 - len(track)))
    reply = struct.pack("<dIi", 1.5, 2300, 0x100) + bytes(136)
    nav.send(19, reply)
    pushes = wait_until(lambda: len(client.answers) >= 9 and client.answers[4:], "the pushes")
    assert [(a.group, a.blocks[1][0]) for a in pushes] == [
        (16, 0x040A), (16, 0x040B), (16, 0x0468), (16, 0x0468), (12, 0x0318)]  # fmt: skip
    assert pushes[1].item(0x040B) == struct.pack(">II", 2300, 345600)
    assert pushes[2].item(0x0468)[:16] == struct.pack(">HBBBBBHB5BB", 2, 0, 12, 5, 0, 45, 180, 1,
                                                      41, 0, 0, 0, 0, 0)[:16]  # fmt: skip
    assert len(pushes[4].item(0x0318)) == 109 and client.quiet() == []


def test_the_test_port_sets_qz_nav_and_hears_calibration_results(scanner):
    nav = FakeNavigation()
    start_server(scanner)
    tester = Client(port=666)
    qzp_client = Client()
    tester.send(b"x10031y\r\n")
    assert nav.wait_frames(23, 1) == [b"\1"]
    tester.send(b"1000")  # too short to be a command
    scanner.wait_for_log("qz_ux", "cmd port cmd len=4 err")
    tester.send(b"10021")
    (tilt,) = nav.wait_frames(24, 1)
    assert struct.unpack("<i4xdiii4x", tilt) == (20, 2.0, 1, 0, 1)
    nav.send(17, struct.pack("<i4x5d", 0, 1.5, -0.5, 30.5, 114.4, 20.0) + bytes(96))
    wait_until(lambda: b"\n" in tester.raw, "the calibration line")
    assert tester.raw.startswith(b"vtp cal, send cal result lat=30.500000 lon=114.400000")
    assert nav.frames(21) == [] and qzp_client.quiet() == [] and qzp_client.raw == b""


def start_with_navigation(scanner):
    """qz_ux with qz_nav and its simulated devices."""
    scanner.start_device("mcu")
    scanner.start_device("receiver")
    scanner.start_service("qz_ux")
    scanner.start_service("qz_nav")
    scanner.wait_for_log("qz_ux", "rtk_qzp_init ok")
    scanner.wait_for_log("qz_ux", "gnss board ready")


def gga_time(sentence):
    """Hundredths of a second of the day."""
    text = sentence.split(",")[1]
    return (int(text[:2]) * 3600 + int(text[2:4]) * 60 + int(text[4:6])) * 100 + int(text[7:9])


def gga_in_ten_seconds(client):
    """The GGA sentences of ten seconds from the next whole second on."""
    seen = len(client.sentences)
    first = wait_until(lambda: [s for s in client.sentences[seen:] if "GGA" in s], "a GGA")[0]
    start = (gga_time(first) // 100 + 2) * 100
    end = start + 1000
    wait_until(
        lambda: any(gga_time(s) >= end for s in client.sentences[seen:] if "GGA" in s),
        "ten seconds of GGA",
    )
    return [s for s in client.sentences[seen:] if "GGA" in s and start <= gga_time(s) < end]


def test_gga_follows_its_rate_also_after_a_restart(scanner):
    start_with_navigation(scanner)
    client = Client()
    for code, expected in zip(range(6, 12), (100, 50, 20, 10, 5, 2)):
        (answer,) = client.ask(command(GNSS_SET, block(0x0408, struct.pack(">H", code))))
        assert (answer.serial, answer.item(2)) == (0x0408, b"\0\1")
        assert len(gga_in_ten_seconds(client)) == expected, f"rate code {code}"
    stored = json.loads(Path("/userconfig/gnss_config.json").read_text())["userCfg"]
    assert stored["ggaDiv"] == 500

    client.close()
    scanner.kill("qz_ux")
    scanner.start_service("qz_ux")
    scanner.wait_for_log("qz_ux", "get gnss config end")
    client = wait_until(lambda: _connect(), "the server back")
    assert len(gga_in_ten_seconds(client)) == 2
    (listed,) = client.ask(command(GNSS_GET, block(0x045A)))
    entries = dict(struct.iter_unpack(">HH", listed.item(0x045A)[4:]))
    assert (entries[1001], entries[109], entries[1005]) == (11, 9, 1)


def _connect():
    try:
        return Client()
    except OSError:
        return None


def test_corrections_and_the_elevation_mask_reach_the_receiver(scanner):
    start_with_navigation(scanner)
    client = Client()
    corrections = random.Random(3).randbytes(5000)
    client.send(packet(command(50, block(0x1504, struct.pack(">I", 5000) + corrections))))
    wait_until(lambda: scanner.recorded("receiver.corrections") == corrections, "the corrections")

    (answer,) = client.ask(command(GNSS_SET, block(0x0451, b"\x19")))
    assert (answer.serial, answer.item(2)) == (0x0451, b"\0\1")
    masks = [f">TRACKECUTOFF,{system},25*FF" for system in ("GPS", "GLO", "BDS", "GAL", "QZSS")]
    commands = lambda: scanner.recorded("receiver.commands").decode().splitlines()  # noqa: E731
    wait_until(lambda: commands()[-5:] == masks, "the elevation mask")
    stored = json.loads(Path("/userconfig/gnss_config.json").read_text())["userCfg"]
    assert stored["angleMask"] == 25
    (mask,) = client.ask(command(GNSS_GET, block(0x0451)))
    assert (mask.serial, mask.item(0x0451)) == (0x0451, b"\x19")
