"""qz_wifi in the sandbox, where insmod, hostapd and udhcpd are stand-ins that record their calls."""

import json
import os
import stat
import subprocess
from pathlib import Path

CARD = Path("/tfcard/wifi.conf")
USER = Path("/userconfig/wifi_ap.conf")
HOSTAPD_CONF = Path("/etc/hostapd.conf")


def run_wifi():
    done = subprocess.run(["/data/app/bin/qz_wifi"], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


def real_hostapd_errors():
    """What the real hostapd finds wrong with the file; it reads it whole before it needs a radio."""
    done = subprocess.run(
        ["/usr/sbin/hostapd", "-d", str(HOSTAPD_CONF)], capture_output=True, text=True, timeout=30
    )
    output = done.stdout + done.stderr
    assert f"Configuration file: {HOSTAPD_CONF}" in output
    assert ("Failed to set up interface" in output) == ("errors found" in output)
    return [line for line in output.splitlines() if line.startswith("Line ") or "errors found" in line]


def settings(text):
    return dict(line.split("=", 1) for line in text.splitlines())


def test_defaults_start_an_open_access_point_that_hostapd_reads(scanner):
    status, output = run_wifi()
    assert status == 0, output
    assert "qz_wifi_config_detect failed, use default config of wifi_ap.conf!" in output
    assert scanner.calls("insmod")[-1][1:] == ["rfe_type=2", "channel_plan=2"]
    assert scanner.calls("hostapd") == [["-B", str(HOSTAPD_CONF)]]
    assert stat.S_IMODE(os.stat(HOSTAPD_CONF).st_mode) == 0o600
    config = settings(HOSTAPD_CONF.read_text())
    assert config["ssid"] == "SLAM-S260001" and config["channel"] == "36"
    assert "wpa" not in config
    assert real_hostapd_errors() == []


def test_the_cards_file_comes_first_and_keeps_the_whole_password(scanner):
    password = "p" * 31
    USER.write_text(json.dumps({"WifiName": "user", "WifiPassword": "12345678"}))
    CARD.write_text(
        json.dumps({"AntennaType": "single", "CountryIndex": 360, "WifiName": "card net",
                    "WifiPassword": password, "WifiBand": 2, "WifiIp": "192.168.7.1"})
    )
    status, output = run_wifi()
    assert status == 0, output
    assert "qz_wifi_config_detect success!" in output and password not in output
    assert scanner.calls("insmod")[-1][1:] == ["rfe_type=2", "channel_plan=1"]
    config = settings(HOSTAPD_CONF.read_text())
    assert config["ssid"] == "card net" and config["hw_mode"] == "g" and config["channel"] == "6"
    assert config["wpa_passphrase"] == password
    assert "192.168.7.1" in subprocess.check_output(["ip", "-4", "address", "show", "wlan0"], text=True)
    assert real_hostapd_errors() == []


def test_a_hostile_card_file_adds_no_line_and_the_users_file_is_taken(scanner):
    USER.write_text(json.dumps({"AntennaType": "dual", "WifiName": "user", "WifiBand": 1}))
    for hostile in (
        {"WifiName": "net\nwpa=0"},
        {"WifiPassword": "12345678\nwpa_key_mgmt=NONE"},
        {"WifiIp": "192.168.1.1 down; reboot"},
    ):
        CARD.write_text(json.dumps(hostile))
        status, output = run_wifi()
        assert status == 0, output
        assert "parson_parse_file err. Path = /tfcard/wifi.conf" in output
        assert "qz_wifi_ap_config_detect success!" in output
        assert "qz_wifi_config_get_driver success!" in output
        config = settings(HOSTAPD_CONF.read_text())
        assert config["ssid"] == "user" and "wpa" not in config and "wpa_key_mgmt" not in config
        assert not scanner.calls("reboot")
    assert real_hostapd_errors() == []


def test_a_driver_that_does_not_load_fails_the_tool(scanner):
    Path("/run/stand-ins/insmod.status").write_text("1")
    status, output = run_wifi()
    assert status == 255 and "hal_wifi_load_driver failed!" in output
    assert not scanner.calls("hostapd")
