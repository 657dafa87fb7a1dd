"""qz_power against the simulated battery pack and module."""

import json
import os
import struct
import subprocess
import tty
import zlib
from pathlib import Path

from sim.rig.waiting import wait_until


def start(scanner, **switches):
    scanner.start_device("battery", **switches)
    bus = scanner.bus
    scanner.start_service("qz_power")
    bus.wait_for("PWR_NOTIFY")
    return bus


def install_firmware(image, crc):
    Path("/data/sbin/em.bin").write_bytes(image)
    description = {"SW": "v1.0.9", "SIZE": str(len(image)), "CRC32": f"{crc:08x}"}
    Path("/data/sbin/em_version").write_text(json.dumps(description))


def test_a_software_shutdown_gives_the_services_three_seconds(scanner):
    bus = start(scanner, soc=77, noise=True)
    wait_until(lambda: len(bus.heard("PWR_NOTIFY")) >= 3, "more records")
    assert {struct.unpack_from("b", record, 32)[0] for record in bus.heard("PWR_NOTIFY")} == {77}
    scanner.switch("battery", clicks=1)
    assert bus.wait_for("PWR_KEY_CMD") == b"\1"

    bus.publish("SOFTWARE_SHUTDOWN")
    bus.publish("SOFTWARE_SHUTDOWN")
    scanner.wait_for_log("qz_power", "Shutdown countdown")
    wait_until(lambda: scanner.report("battery")["shutdown_frames"] == 1, "the shutdown frame")
    assert bus.heard("PWR_SHUTDOWN") == [b"\0"]
    log = scanner.log("qz_power")
    before, after = log.split("send shutdown command success")
    assert "countdown" not in before and int(after.split("countdown: ")[1].split()[0]) >= 3000
    assert "failure" not in log


def test_an_empty_pack_shuts_the_device_down(scanner):
    bus = start(scanner, soc=2)
    bus.wait_for("PWR_SHUTDOWN")
    wait_until(lambda: scanner.report("battery")["shutdown_frames"] == 1, "the shutdown frame")


def test_a_key_shutdown_sends_no_frame(scanner):
    bus = start(scanner)
    scanner.switch("battery", power_offs=1)
    bus.wait_for("PWR_SHUTDOWN")
    scanner.wait_for_log("qz_power", "Shutdown countdown")
    assert "send shutdown command" not in scanner.log("qz_power")


def test_three_clicks_flash_the_module(scanner):
    image = os.urandom(300 * 1024 + 76)
    install_firmware(image, zlib.crc32(image) ^ 1)
    start(scanner, module=True, refused_blocks=2)
    scanner.switch("battery", clicks=3)
    scanner.wait_for_log("qz_power", "no valid upgrade package")
    assert scanner.report("battery")["resets"] == 0

    install_firmware(image, zlib.crc32(image))
    scanner.switch("battery", clicks=9)
    scanner.wait_for_log("qz_power", "em upgrade: after 1.0.9 (target 1.0.9)")
    assert scanner.recorded("battery.firmware") == image
    assert scanner.report("battery")["resets"] == 1


def test_an_independent_receiver_gets_the_same_image(scanner):
    image = os.urandom(300 * 1024 + 76)
    install_firmware(image, zlib.crc32(image))
    line, node = os.openpty()
    tty.setraw(node)
    os.symlink(os.ttyname(node), "/dev/ttyS5")
    scanner.start_service("qz_power")
    scanner.wait_for_log("qz_power", "large battery init success")

    module_data = bytes.fromhex("3f5567 01 01 b004 010004 31 67553f")
    click = bytes.fromhex("3f5566 01 01 7e 66553f")
    os.write(line, module_data + 3 * click)
    received = b""
    while b"\xd5\xa5" not in received[:-14]:
        received += os.read(line, 1)
    # Pipes, because rb flushes a terminal after each answer, which can drop the next block.
    subprocess.Popen("cat | rb --ymodem | cat", shell=True, stdin=line, stdout=line, cwd="/tmp")
    copy = Path("/tmp/em.bin")
    wait_until(lambda: copy.exists() and copy.read_bytes() == image, "the image")
