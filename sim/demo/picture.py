"""A view of the map from above, with the estimated and the true path."""

import numpy as np
from PIL import Image, ImageDraw

WIDTH = 1200
MARGIN = 30
CEILING_M = 2.6  # what is higher is cut away
TILT = np.radians(35)  # from straight above, so that the walls show
TRUE_PATH, ESTIMATED_PATH = "white", "red"


def project(points):
    """Right, up and towards the viewer."""
    x, y, z = points.T
    return np.column_stack(
        (x, y * np.cos(TILT) + z * np.sin(TILT), z * np.cos(TILT) - y * np.sin(TILT))
    )


def draw_map(scan, path):
    below = scan.points[:, 2] < CEILING_M
    seen, colours = project(scan.points[below]), scan.colours[below]
    low, high = np.percentile(seen[:, :2], [0.01, 99.99], axis=0)
    scale = (WIDTH - 2 * MARGIN) / (high[0] - low[0])
    height = int((high[1] - low[1]) * scale) + 2 * MARGIN

    def pixels(view):
        return np.column_stack((view[:, 0] - low[0], high[1] - view[:, 1])) * scale + MARGIN

    far_first = np.argsort(seen[:, 2])
    columns, rows = pixels(seen[far_first]).astype(int).clip(0, (WIDTH - 1, height - 1)).T
    canvas = np.full((height, WIDTH, 3), 24, np.uint8)
    canvas[rows, columns] = colours[far_first]

    image = Image.fromarray(canvas)
    pen = ImageDraw.Draw(image)
    lines = ((scan.true_path, TRUE_PATH, 7, "true"), (scan.path, ESTIMATED_PATH, 2, "estimated"))
    for index, (points, colour, width, name) in enumerate(lines):
        pen.line(pixels(project(points)).ravel().tolist(), colour, width, joint="curve")
        pen.text((MARGIN + 80 * index, 8), f"{name} path", colour)
    image.save(path)
