"""lidarflash against the simulated lidar at the far end of eth0."""

import json
import os
import re
import subprocess
from pathlib import Path

import pytest

PATCH = Path("/data/sbin/laser.bin")
VERSIONS = Path("/data/sbin/laser_version")
POWER = Path("/sys/class/leds/Laser_Power/brightness")


def eth0_addresses():
    shown = subprocess.check_output(["ip", "-4", "-o", "address", "show", "dev", "eth0"], text=True)
    return re.findall(r"inet (\S+)", shown)


def set_eth0(*addresses):
    subprocess.run(["ip", "address", "flush", "dev", "eth0"], check=True)
    for address in addresses:
        subprocess.run(["ip", "address", "add", address, "dev", "eth0"], check=True)


def flash(*arguments):
    done = subprocess.run(
        ["/data/app/bin/lidarflash", *arguments], capture_output=True, text=True, timeout=240
    )
    lines = done.stderr.splitlines()
    assert all(line.startswith("[LASER][UPGRADE] ") for line in lines), done.stderr
    return done.returncode, done.stderr


def place_patch(size):
    image = os.urandom(size)
    PATCH.write_bytes(image)
    return image


def test_a_lidar_at_its_factory_address_is_moved_and_receives_the_image(scanner):
    scanner.start_device("lidar", factory=True)
    image = place_patch(5000)
    status, output = flash()
    assert status == 0, output
    assert "lidar still at default ip: 192.168.1.201" in output
    assert "target version metadata unavailable, continue without pre-check" in output
    assert scanner.recorded("lidar_firmware.bin") == image
    assert scanner.report("lidar")["address"] == 0xC0A80080
    assert "transfer progress: 5000/5000 bytes (100.00%), block=5/5" in output
    assert not PATCH.exists() and POWER.read_text().strip() == "0"
    assert eth0_addresses() == ["192.168.0.1/24"]


def test_equal_versions_upload_nothing_and_an_address_less_eth0_ends_with_the_host_address(
    scanner,
):
    scanner.start_device("lidar", version="2.1.7", sensor_version="3.0.2")
    VERSIONS.write_text(
        json.dumps({"MODEL": "JT128", "SW": "2.1.7", "CTRL-SW": " 1.0.0", "SENSOR-SW": "3.0.2"})
    )
    place_patch(3000)
    set_eth0()
    status, output = flash()
    assert status == 0, output
    assert "version already matches target" in output
    assert not scanner.recorded("lidar_firmware.bin") and not PATCH.exists()
    assert eth0_addresses() == ["192.168.0.1/24"]


@pytest.mark.parametrize("model", ["JT64"])
def test_another_model_only_turns_the_check_off_and_a_foreign_address_is_restored(scanner, model):
    scanner.start_device("lidar", sensor_version="0")
    VERSIONS.write_text(
        json.dumps({"MODEL": model, "SW": "1.0.0", "CTRL-SW": "1.0.0", "SENSOR-SW": "1.0.0"})
    )
    set_eth0("10.0.0.5/24")
    patch = Path("/tmp/other.bin")
    image = os.urandom(2048)
    patch.write_bytes(image)
    status, output = flash(str(patch), str(VERSIONS))
    assert status == 0, output
    assert f"metadata model mismatch, expect = JT128 got = {model}" in output
    assert "switch to temporary host ip 192.168.0.1" in output
    assert output.count("sensor sw unavailable, retry inventory") == 2
    assert "sensor sw still unavailable after 3 inventory retries" in output
    assert scanner.recorded("lidar_firmware.bin") == image
    assert eth0_addresses() == ["10.0.0.5/24"]


def test_usage_and_a_missing_patch_end_at_once(scanner):
    status, output = flash("a", "b", "c")
    assert status == 1 and "usage: " in output
    status, output = flash("/tmp/none.bin")
    assert status == 1 and "patch not found: /tmp/none.bin" in output


def test_a_patch_that_cannot_be_deleted_still_leaves_the_network_and_power_as_they_were(scanner):
    scanner.start_device("lidar")
    folder = Path("/tmp/card")
    folder.mkdir()
    (folder / "laser.bin").write_bytes(os.urandom(1500))
    subprocess.run(["/usr/bin/mount", "--bind", folder, folder], check=True)
    subprocess.run(["/usr/bin/mount", "-o", "remount,bind,ro", folder], check=True)
    set_eth0("10.0.0.5/24")
    status, output = flash(str(folder / "laser.bin"))
    assert status == 1, output
    assert "patch upload finished" in output and "remove patch failed" in output
    assert eth0_addresses() == ["10.0.0.5/24"] and POWER.read_text().strip() == "0"
