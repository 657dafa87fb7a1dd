"""Judges a project folder against the truth. It reads the files with none of the device's code."""

import hashlib
import json
import struct

import numpy as np
from scipy.spatial.transform import Rotation

from sim import truth

IMU_PERIOD_S = 0.002
JUDGED_POINTS = 100_000
ON_SURFACE_M = 0.03
# Of 255 per channel. The photos reach the map through NV12.
COLOUR_TOLERANCE = 12
# A camera container's digest covers its records, then its header (docs/camera.md).
CONTAINER_HEADER_BYTES = 512
SOLVER_LOG_HEADER = "\ufeffDate;Time;Severity;TID;Message\n".encode()


def rows_of(path, dtype, offset):
    """The whole records of a file."""
    dtype = np.dtype(dtype)
    return np.fromfile(path, dtype, (path.stat().st_size - offset) // dtype.itemsize, offset=offset)


def solver_log(slam_data):
    """The solver's log of a project, readable: the library scrambles each line with its default
    key, and writes the header in the clear."""
    data = (slam_data / "log_slam.log").read_bytes()
    header = SOLVER_LOG_HEADER if data.startswith(SOLVER_LOG_HEADER) else b""
    return header + bytes(byte ^ ord("Z") for byte in data[len(header) :])


class Recording:
    """The raw data, as far as it has reached the card."""

    def __init__(self, folder):
        self.folder = folder
        self.info = json.loads((folder / "INFO/info.json").read_text())["info"]

    def packet_numbers(self):
        (path,) = self.folder.glob("SCAN/Scanner1/*.pcap")
        packet = [("", "V58"), ("magic", "S3"), ("", "V1"), ("number", "<u4"), ("", "V580")]
        packets = rows_of(path, packet, 24)
        if (packets["magic"] != b"LP1").any():
            raise ValueError(f"{path} holds something other than whole lidar packets")
        return packets["number"].astype(int)

    def packet_counts(self):
        """How many the lidar sent from the first to the last recorded, and how many are there."""
        numbers = self.packet_numbers()
        return int(np.ptp(numbers)) + 1, len(np.unique(numbers))

    def imu_counts(self):
        """The same for the IMU's samples."""
        (path,) = self.folder.glob("GPS/**/*_I.imr")
        seconds = rows_of(path, [("second", "<f8"), ("", "V24")], 512)["second"]
        ticks = np.round((seconds - seconds[0]) % 604800 / IMU_PERIOD_S)
        return int(ticks[-1]) + 1, len(np.unique(ticks))

    def photo_counts(self):
        """For each camera's container, the whole records in it, and the count in its header
        (None while the container is unfinished)."""
        counts = {}
        for path in sorted(self.folder.glob("IMG/Camera*/Camera*.cam")):
            data = path.read_bytes()
            if data[:5] != b"$CAM\x01":
                raise ValueError(f"{path} is no camera container")
            at, records = CONTAINER_HEADER_BYTES, 0
            while at + 56 <= len(data):
                sync, size = struct.unpack_from("<I48xI", data, at)
                end = at + 56 + size
                if sync != 0xAAAAAAAA or end + 4 > len(data):
                    break
                if struct.unpack_from("<I", data, end)[0] != 0x55555555:
                    raise ValueError(f"{path} has a broken record at {at}")
                at, records = end + 4, records + 1
            if at != len(data) and struct.unpack_from("<I", data, 5)[0] != 0xFFFFFFFF:
                raise ValueError(f"{path} is finished, yet holds more than whole records")
            (count,) = struct.unpack_from("<I", data, 5)
            counts[path.parent.name] = records, None if count == 0xFFFFFFFF else count
        return counts

    def photo_times(self):
        """For each camera's container, its photos' names and times."""
        times = {}
        for path in sorted(self.folder.glob("IMG/Camera*/Camera*.cam")):
            data, at, photos = path.read_bytes(), CONTAINER_HEADER_BYTES, {}
            while at + 56 <= len(data):
                name, time, size = struct.unpack_from("<4x40sdI", data, at)
                photos[name.rstrip(b"\0").decode()] = time
                at += 60 + size
            times[path.parent.name] = photos
        return times

    def digests(self):
        """For each file that info.json lists, whether its digest is right."""

        def md5(name):
            digest = hashlib.md5()
            with open(self.folder / name, "rb") as file:
                header = file.read(CONTAINER_HEADER_BYTES) if name.endswith(".cam") else b""
                while chunk := file.read(1 << 20):
                    digest.update(chunk)
            digest.update(header)
            return digest.hexdigest()

        rows = self.info.get("Md5List", [])
        return {row["FilePath"]: md5(row["FilePath"]) == row["Md5Code"] for row in rows}


class Map:
    """The trajectory and the cloud, in the world frame.

    With GNSS the map says itself where it lies, and nothing is fitted. Without, its first pose is
    laid on the true one.
    """

    def __init__(self, folder):
        self.folder = folder / "SLAM_DATA"
        rows = np.loadtxt(self.folder / "result_trajectory3d.txt")
        self.span = float(rows[0, 0]), float(rows[-1, 0])
        true_poses = truth.poses(rows[:, 0])
        origin = np.loadtxt(self.folder / "utm_origin_pose.txt")[2:5]
        self.gnss_used = bool(origin.any())
        if self.gnss_used:
            self._turn, self._shift = Rotation.identity(), truth.place_of(*origin)
        else:
            first = Rotation.from_quat(rows[0, [5, 6, 7, 4]])
            self._turn = Rotation.from_quat(true_poses[0, 3:]) * first.inv()
            self._shift = true_poses[0, :3] - self._turn.apply(rows[0, 1:4])
        self.path = self.to_world(rows[:, 1:4])
        self.true_path = true_poses[:, :3]
        self.points, self.colours = self._read_las(self.folder / "Cloud.las")

    def to_world(self, points):
        return self._turn.apply(points) + self._shift

    def trajectory_rmse(self):
        return float(np.sqrt(((self.path - self.true_path) ** 2).sum(axis=1).mean()))

    def quality(self):
        """The 95th percentile of the points' distances to a true surface, and the share of points
        that lie on one and have its colour."""
        chosen = np.random.default_rng(1).integers(len(self.points), size=JUDGED_POINTS)
        surfaces = truth.surfaces(self.points[chosen])
        alike = np.abs(self.colours[chosen] - surfaces[:, 1:]).max(axis=1) <= COLOUR_TOLERANCE
        distances = surfaces[:, 0]
        return float(np.percentile(distances, 95)), float(np.mean(alike & (distances < ON_SURFACE_M)))

    def camera_pose_errors(self, photo_times):
        """Per photo listed in a camera trajectory, how far its position lies from the truth at the
        photo's time, and how far its orientation is turned from it, in degrees. Also the photos
        listed, per camera."""
        times, rows, listed = [], [], {}
        for path in sorted(self.folder.glob("trajectoryCamera*.txt*")):
            camera = "Camera" + path.name.removeprefix("trajectoryCamera").split(".")[0]
            for line in path.read_text().splitlines()[1:]:
                fields = line.split()
                times.append(photo_times[camera][fields[0]])
                rows.append([float(value) for value in fields[1:7]])
                listed[camera] = listed.get(camera, 0) + 1
        if not rows:
            return np.zeros(0), np.zeros(0), listed
        rows, truths = np.array(rows), truth.poses(times)
        distances = np.linalg.norm(self.to_world(rows[:, :3]) - truths[:, :3], axis=1)
        turns = self._turn * Rotation.from_euler("ZYX", rows[:, [5, 4, 3]], degrees=True)
        angles = (Rotation.from_quat(truths[:, 3:]).inv() * turns).magnitude()
        return distances, np.degrees(angles), listed

    def images_dropped(self):
        """How many pictures the colouring dropped unused because they waited too long: the solver
        had fallen more than their queue behind the sensors."""
        return solver_log(self.folder).count(b"InputIMG Buffer Size OverFlow")

    def loops(self):
        lines = [line.split() for line in (self.folder / "loop_ends.txt").read_text().splitlines()]
        return sum(fields[10] == "1" for fields in lines if len(fields) > 10)

    def _read_las(self, path):
        with open(path, "rb") as file:
            header = file.read(227)
        offset, point_format, size, count = struct.unpack_from("<I4xBHI", header, 96)
        scale, shift = np.frombuffer(header, "<f8", 6, 131).reshape(2, 3)
        layout = {"names": ["xyz", "rgb"], "formats": [("<i4", 3), ("<u2", 3)], "itemsize": size}
        rows = rows_of(path, layout | {"offsets": [0, size - 6]}, offset)
        if header[:4] != b"LASF" or len(rows) != count:
            raise ValueError(f"{path} announces {count} points and holds {len(rows)}")
        return self.to_world(rows["xyz"] * scale + shift), rows["rgb"] * (point_format >= 2)
