"""The app link's dialect checks the frames of the published common set as an independent codec
packs them."""

import json
import subprocess
from pathlib import Path


def frames_of_the_common_set():
    judge = Path(__file__).with_name("common_frames.js")
    entries = json.loads(subprocess.check_output(["node", judge]))
    return [(e["id"], e["length"], bytes.fromhex(e["frame"])) for e in entries]


def scanned(stream):
    lines = subprocess.check_output(["mavlink_scan"], input=stream).decode().splitlines()
    return [(int(line.split()[0]), bytes.fromhex(line.split()[1])) for line in lines]


def payload_of(frame, length):
    return frame[10 : 10 + frame[1]].ljust(length, b"\0")


def test_every_frame_of_the_common_set_passes_the_check():
    frames = frames_of_the_common_set()
    assert {76, 0, 233} <= {id for id, _, _ in frames}  # COMMAND_LONG, HEARTBEAT, GPS_RTCM_DATA
    assert scanned(b"".join(frame for _, _, frame in frames)) == [
        (id, payload_of(frame, length)) for id, length, frame in frames
    ]


def test_a_frame_with_one_byte_changed_does_not():
    frames = frames_of_the_common_set()
    # The payload's first byte, or the checksum's when the packer trimmed the payload away.
    changed = [frame[:10] + bytes([frame[10] ^ 0x40]) + frame[11:] for _, _, frame in frames]
    assert scanned(b"".join(changed)) == []
