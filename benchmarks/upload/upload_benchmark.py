"""Uploading one large project file: qz_upload against plain curl, to the same S3 server.

Runs inside scripts/sandbox (scripts/bench does that). Prints both rates, their ratio and the
uploader's peak memory. Targets: at least 80 % of curl's rate, under 50 MB.

Also prints the rate of curl sending the uploader's own 5 MiB parts, one request after the other,
which tells the client's share of the difference from the store's: the store answers each part
only once it has stored it, and joins the parts at the end."""

import argparse
import hashlib
import json
import ssl
import os
import re
import shutil
import urllib.request
import struct
import subprocess
import time
from pathlib import Path

from sim.rig import store as s3
from sim.rig.scanner import Scanner
from sim.rig.waiting import wait_until

MB = 1000 * 1000
PROJECT = Path("/tfcard/ZELTA_ALL/Benchmark")
PART_SIZE = 5 << 20
PARTS_PER_CALL = 20
NEW, COMPLETED, FAILED = 1, 2, 3


def make_file(size):
    path = PROJECT / "cloud.las"
    PROJECT.mkdir(parents=True, exist_ok=True)
    chunk = os.urandom(8 * MB)
    with open(path, "wb") as file:
        for offset in range(0, size, len(chunk)):
            file.write(chunk[: size - offset])
    return path


def curl(*arguments):
    return subprocess.run(
        ["curl", "--silent", "--show-error", "--fail", "--cacert", s3.CERTIFICATE,
         "--aws-sigv4", "aws:amz:us-east-1:s3", "--user", f"{s3.ACCESS_KEY}:{s3.SECRET_KEY}",
         "--header", "x-amz-content-sha256: UNSIGNED-PAYLOAD", *arguments],
        check=True, stdout=subprocess.PIPE, text=True,
    ).stdout  # fmt: skip


def curl_seconds(path):
    """One signed PUT of the whole file, as a plain client would send it."""
    key = f"curl/{path.name}"
    started = time.monotonic()
    curl("--upload-file", path, object_url(key))
    seconds = time.monotonic() - started
    with open(path, "rb") as file:
        if stored_digest(key) != digest(file):
            raise RuntimeError("curl's object differs from its file")
    curl("--request", "DELETE", object_url(key))  # the store lives in memory
    return seconds


def curl_parts_seconds(path):
    """The file's parts, each its own request, as many as fit in one call over one connection.
    Only the calls are timed, not the cutting of the parts."""
    url = object_url(f"curl/{path.name}")
    upload = re.search("<UploadId>(.*)</UploadId>", curl("--request", "POST", url + "?uploads"))[1]
    folder = Path("/tmp/parts")
    seconds, etags = 0.0, []
    with open(path, "rb") as file:
        while chunk := file.read(PART_SIZE * PARTS_PER_CALL):
            folder.mkdir()
            arguments = ["--write-out", "%header{etag}\\n"]
            for offset in range(0, len(chunk), PART_SIZE):
                number = len(etags) + offset // PART_SIZE + 1
                part = folder / str(number)
                part.write_bytes(chunk[offset : offset + PART_SIZE])
                arguments += ["--upload-file", part, f"{url}?partNumber={number}&uploadId={upload}"]
            started = time.monotonic()
            etags += curl(*arguments).split()
            seconds += time.monotonic() - started
            shutil.rmtree(folder)

    # The store has no way to abort an upload: it is completed and deleted.
    parts = "".join(
        f"<Part><PartNumber>{number}</PartNumber><ETag>{etag}</ETag></Part>"
        for number, etag in enumerate(etags, 1)
    )
    completion = f"<CompleteMultipartUpload>{parts}</CompleteMultipartUpload>"
    curl("--data-binary", completion, f"{url}?uploadId={upload}")
    curl("--request", "DELETE", url)
    return seconds


def digest(stream):
    hashed = hashlib.sha256()
    while chunk := stream.read(8 * MB):
        hashed.update(chunk)
    return hashed.digest()


def object_url(key):
    return f"https://{s3.BUCKET}.{s3.HOST}/{key}"


def stored_digest(key):
    tls = ssl.create_default_context(cafile=s3.CERTIFICATE)
    with urllib.request.urlopen(object_url(key), context=tls) as answer:
        return digest(answer)


def peak_memory_bytes(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM")


def log_time(line):
    """When the line was written; the log's clock is the wall clock, in ms."""
    stamp = " ".join(line.split()[:2])
    return time.mktime(time.strptime(stamp[:19], "%Y-%m-%d %H:%M:%S")) + float(stamp[19:])


def start_uploader(scanner):
    bus = scanner.bus
    scanner.start_service("qz_upload")
    bus.wait_for("NET_STATUS", lambda online: online == b"\1")
    bus.publish("UX_UPLOAD_MODE_STATUS", b"\1")


def uploader_run(scanner, store):
    """The run's seconds, and those until the last part was stored, from the service's log: its
    status reports come once a second, too seldom to time a run by."""
    ends = ("upload completed", "upload failed for")
    runs = sum(scanner.log("qz_upload").count(end) for end in ends)
    command = json.dumps(store.command(PROJECT, "uploader")).encode()
    scanner.bus.publish("UX_UPLOAD_PROJECT_CMD", struct.pack("<i1600s", NEW, command))
    wait_until(
        lambda: sum(scanner.log("qz_upload").count(end) for end in ends) > runs,
        "the upload", timeout=3600,
    )  # fmt: skip

    lines = scanner.log("qz_upload").splitlines()
    begin = max(index for index, line in enumerate(lines) if "localPath:" in line)
    run = lines[begin:]
    finished = [line for line in run if ends[0] in line]
    if not finished:
        raise RuntimeError("the upload failed:\n" + scanner.log_tails())
    last_part = [line for line in run if " etag:" in line][-1]
    return log_time(finished[0]) - log_time(run[0]), log_time(last_part) - log_time(run[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--megabytes", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    arguments = parser.parse_args()
    size = arguments.megabytes * MB

    scanner = Scanner()
    store = s3.ObjectStore()
    path = make_file(size)
    start_uploader(scanner)
    # The machine may be shared: the best of a few interleaved rounds.
    plain, plain_parts, ours, parts = (float("inf"),) * 4
    for _ in range(arguments.rounds):
        plain = min(plain, curl_seconds(path))
        plain_parts = min(plain_parts, curl_parts_seconds(path))
        run, run_parts = uploader_run(scanner, store)
        ours, parts = min(ours, run), min(parts, run_parts)
    memory = peak_memory_bytes(scanner.pid("qz_upload"))
    with open(path, "rb") as file:
        if stored_digest(f"uploader/{path.name}") != digest(file):
            raise RuntimeError("the uploader's object differs from its file")

    print(f"file:             {size / MB:.0f} MB")
    print(f"plain curl:       {size / plain / MB:7.1f} MB/s")
    print(f"qz_upload:        {size / ours / MB:7.1f} MB/s  ({plain / ours:.0%} of curl's rate)")
    print(f"  its parts:      {size / parts / MB:7.1f} MB/s  ({plain / parts:.0%});"
          " the rest is the store joining them")
    print(f"curl, the parts:  {size / plain_parts / MB:7.1f} MB/s  ({plain / plain_parts:.0%})")
    print(f"qz_upload memory: {memory / MB:7.1f} MB at most")


if __name__ == "__main__":
    main()
