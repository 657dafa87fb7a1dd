"""The world beyond the modem: an S3 server with TLS, on an address of the sandbox's own."""

import os
import socket
import ssl
import subprocess
import urllib.error
import urllib.request
from pathlib import Path
from urllib.parse import quote

from sim.rig.waiting import wait_until

HOST = "s3.store.test"
ADDRESS = "10.64.0.2"
BUCKET = "scans"
ACCESS_KEY = "S3RVER"  # the server knows only this account, and checks no signature
SECRET_KEY = "wY8/very+secret/Qk2"

FOLDER = Path("/mnt/store")
CERTIFICATE = FOLDER / "certificate.pem"
PRIVATE_KEY = FOLDER / "key.pem"
_TRUSTED = "/etc/ssl/certs"


def ip(*commands):
    subprocess.run(["ip", "-batch", "-"], input="\n".join(commands), text=True, check=True)


class ObjectStore:
    """Gives the modem its network, starts the server, and makes the device trust it."""

    def __init__(self):
        ip(f"address replace {ADDRESS}/24 dev usb0", "link set usb0 up", "link set usb0-peer up")
        with open("/etc/hosts", "a") as hosts:
            hosts.write(f"{ADDRESS} {HOST} {BUCKET}.{HOST}\n")

        (FOLDER / "objects").mkdir(parents=True)
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-nodes", "-subj", f"/CN={HOST}", "-addext", f"subjectAltName=DNS:{HOST},DNS:*.{HOST}",
             "-keyout", PRIVATE_KEY, "-out", CERTIFICATE],
            check=True, capture_output=True,
        )  # fmt: skip
        subprocess.run(["mount", "-t", "tmpfs", "certificates", _TRUSTED], check=True)
        Path(_TRUSTED, "ca-certificates.crt").write_bytes(CERTIFICATE.read_bytes())

        server = subprocess.Popen(
            ["node", Path(os.environ["QZ_CHECKOUT"], "node_modules/s3rver/bin/s3rver.js"),
             "--silent", "--address", ADDRESS, "--port", "443", "--directory", FOLDER / "objects",
             "--service-endpoint", HOST.removeprefix("s3."), "--allow-mismatched-signatures",
             "--key", PRIVATE_KEY, "--cert", CERTIFICATE, "--configure-bucket", BUCKET],
            stdout=subprocess.DEVNULL,
        )  # fmt: skip
        wait_until(lambda: server.poll() is not None or self._listens(), "the S3 server")
        if server.poll() is not None:
            raise RuntimeError("the S3 server did not start")

    def distrust(self):
        """Puts the public certificate authorities back."""
        subprocess.run(["umount", _TRUSTED], check=True)

    def command(self, folder, prefix, endpoint=HOST):
        """What the app sends to have the folder uploaded under the prefix."""
        return {
            "type": "s3",
            "endpoint": endpoint,
            "region": "",
            "bucket": BUCKET,
            "path": prefix,
            "localPath": str(folder),
            "credential": {"awsaccessKeyId": ACCESS_KEY, "awssecretKey": SECRET_KEY},
        }

    def fetch(self, key):
        """The object's bytes, or None."""
        tls = ssl.create_default_context(cafile=CERTIFICATE)
        try:
            return urllib.request.urlopen(f"https://{BUCKET}.{HOST}/{quote(key)}", context=tls).read()
        except urllib.error.HTTPError:
            return None

    def differences(self, folder, prefix):
        """The files of the folder that the store does not hold identically."""
        return [
            name
            for name in uploadable_files(folder)
            if self.fetch(f"{prefix}/{name}") != (folder / name).read_bytes()
        ]

    @staticmethod
    def _listens():
        with socket.socket() as probe:
            return probe.connect_ex((ADDRESS, 443)) == 0


def uploadable_files(folder):
    """The paths inside the folder of all files that are not hidden."""
    names = (path.relative_to(folder) for path in folder.rglob("*") if path.is_file())
    return sorted(str(name) for name in names if not any(p.startswith(".") for p in name.parts))
