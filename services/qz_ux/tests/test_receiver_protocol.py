"""The receiver-protocol server of ports 1212 and 666, against a client of its own making."""

import json
import random
import socket
import struct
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
