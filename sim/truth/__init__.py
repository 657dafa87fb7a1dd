"""The ground truth of the walk that was started last, in the world frame: east, north, up."""

import subprocess
from collections import namedtuple

import numpy as np

Scene = namedtuple("Scene", "start end latitude longitude height")


def scene():
    return Scene(*_ask("scene", [], 5)[0])


def poses(times):
    """A row per time: x, y, z, and the quaternion x, y, z, w."""
    return _ask("pose", times, 7)


def surfaces(points):
    """A row per point: the distance to the nearest surface, and its red, green and blue."""
    return _ask("surface", points, 4)


def place_of(latitude, longitude, height):
    """Where a position on the earth lies in the world frame."""
    command = ["CartConvert", "-p", "6", "-l", *(f"{value:.10f}" for value in scene()[2:])]
    position = f"{latitude:.10f} {longitude:.10f} {height:.6f}"
    return np.array(subprocess.check_output(command, input=position, text=True).split(), float)


def _ask(question, rows, columns):
    answer = subprocess.check_output(["sim_truth", question], input=np.asarray(rows, float).tobytes())
    return np.frombuffer(answer).reshape(-1, columns)
