"""The road of one project on the virtual scanner, from power-up to the upload."""

import contextlib
import time

import numpy as np

from sim.app import UploadStatus
from sim.demo.measure import Map, Recording
from sim.rig.store import ObjectStore, uploadable_files
from sim.rig.survey import Survey

PROJECT = "Demo"
# A place counts as seen again only after a minute, so the walk goes on past its start.
LAPS = 1.3
CONTROL_POINT_AT_M = 30

TARGETS = {
    "trajectory under 3 cm RMS": lambda r: r["trajectory_rmse_m"] < 0.03,
    "95 % of the map within 3 cm of a surface": lambda r: r["map_p95_m"] < 0.03,
    "95 % of the map coloured like its surface": lambda r: r["map_true_colour"] >= 0.95,
    "a loop found": lambda r: r["loops"] > 0,
    "GNSS used": lambda r: r["gnss_used"],
    "the control point kept": lambda r: r["control_points"] == 1,
    "no lidar packet missing": lambda r: r["packets_recorded"] == r["packets_sent"],
    "no IMU sample missing": lambda r: r["imu_samples_recorded"] == r["imu_samples_sent"],
    "every digest right": lambda r: 0 < r["digests_right"] == r["digests"],
    "the upload identical": lambda r: r["upload_identical"],
    "every photo in the camera trajectories": lambda r: r["photos_listed"]
    == r["photos_during_the_trajectory"]
    > 0,
    "photo poses within 5 cm": lambda r: r["photo_pose_worst_m"] is not None
    and r["photo_pose_worst_m"] < 0.05,
}


class StepFailed(Exception):
    pass


class Road:
    def __init__(self, scanner):
        self.scanner = scanner
        self.folder = None
        self.map = None
        self._began = time.monotonic()

    def travel(self):
        """Returns the report."""
        with self._step("Powering up", "qz_ux"):
            survey = Survey(self.scanner, "building", LAPS)
            survey.power_on()
        with self._step("Starting a coloured project", "qz_slam"):
            self.folder = survey.start_project(PROJECT)
        with self._step("Walking round the building", "qz_slam"):
            self._walk(survey)
        with self._step("Stopping, and making the map", "qz_slam"):
            survey.stop_project()
        with self._step("Uploading", "qz_upload"):
            store = ObjectStore()
            survey.start_upload(store, self.folder)
            if survey.wait_for_upload() != UploadStatus.COMPLETED:
                raise RuntimeError("the scanner reports that the upload failed")
        with self._step("Measuring", "qz_slam"):
            return self._measure(store)

    def _walk(self, survey):
        end = survey.set_off()
        survey.wait_for_distance(CONTROL_POINT_AT_M)
        if result := survey.app.add_control_point("P1").result:
            raise RuntimeError(f"the control point was refused with {result}")
        self._say("  marked the control point P1")
        while (left := end - time.time()) > 0:
            info = survey.app.wait_for("slam_project_basic_info")
            self._say(f"  {info.mil:.0f} m walked, {left:.0f} s to go")
            time.sleep(min(left, 10))

    def _measure(self, store):
        recording, self.map = Recording(self.folder), Map(self.folder)
        map_p95, true_colour = self.map.quality()
        packets_sent, packets_recorded = recording.packet_counts()
        samples_sent, samples_recorded = recording.imu_counts()
        digests = recording.digests()
        control_points = (self.folder / "GPS/Ctrl/PairedCtrl.ctrl").read_text().splitlines()
        differences = store.differences(self.folder, PROJECT)
        photo_times = recording.photo_times()
        distances, angles, _ = self.map.camera_pose_errors(photo_times)
        return {
            "trajectory_rmse_m": round(self.map.trajectory_rmse(), 4),
            "map_p95_m": round(map_p95, 4),
            "map_true_colour": round(true_colour, 4),
            # Frames that found no picture stay uncoloured.
            "colour_images_dropped": self.map.images_dropped(),
            "map_points": len(self.map.points),
            "loops": self.map.loops(),
            "gnss_used": self.map.gnss_used,
            "control_points": len(control_points),
            "packets_sent": packets_sent,
            "packets_recorded": packets_recorded,
            "imu_samples_sent": samples_sent,
            "imu_samples_recorded": samples_recorded,
            "digests": len(digests),
            "digests_right": sum(digests.values()),
            "files_uploaded": len(uploadable_files(self.folder)) - len(differences),
            "upload_identical": not differences,
            "photos_taken": sum(len(photos) for photos in photo_times.values()),
            # A photo more than 50 ms before the first pose or after the last has none to take.
            "photos_during_the_trajectory": sum(
                self.map.span[0] - 0.05 < time < self.map.span[1] + 0.05
                for photos in photo_times.values()
                for time in photos.values()
            ),
            "photos_listed": len(distances),
            # None when no photo is listed.
            "photo_pose_worst_m": rounded(np.max, distances, 4),
            "photo_pose_rms_m": rounded(lambda d: np.sqrt(np.mean(d**2)), distances, 4),
            "photo_turn_worst_deg": rounded(np.max, angles, 3),
        }

    @contextlib.contextmanager
    def _step(self, title, log):
        self._say(title)
        try:
            yield
            if crashes := self.scanner.crashes():
                raise RuntimeError("\n".join(crashes))
        except Exception as error:
            raise StepFailed(f'"{title}" failed: {error}\nRead log/{log}/ first.') from error

    def _say(self, text):
        print(f"{time.monotonic() - self._began:4.0f} s  {text}", flush=True)


def rounded(statistic, values, digits):
    return round(float(statistic(values)), digits) if len(values) else None


def missed_targets(report):
    return [name for name, holds in TARGETS.items() if not holds(report)]
