"""The desktop's full-screen picture as it must look: the 640 x 480 picture
enlarged by a whole number with nearest neighbours and then smoothly to the
largest 4:3 size that fits, between black bars (netpbm does the arithmetic)."""

import functools
import os
import subprocess
import tempfile

from desktop import read_ppm

# A smooth step's pixels may differ by rounding and the filter's exact
# shape; a nearest-neighbour scale at 2.25 differs by up to 235, one
# smooth scale without the whole-number step by up to 99.
TOLERANCE = 12


def ppm(picture):
    width, height, pixels = picture
    return b"P6\n%d %d\n255\n" % (width, height) + pixels


def netpbm(command, data):
    return subprocess.run(command, input=data, check=True, capture_output=True).stdout


def fitted(width, height):
    """The 4:3 picture's width and height inside a screen."""
    if width * 480 <= height * 640:
        return width, (width * 480 + 320) // 640
    return (height * 640 + 240) // 480, height


@functools.lru_cache(maxsize=8)
def sharp(picture, width, height):
    """picture (640 x 480) on a full screen of width x height."""
    w, h = fitted(width, height)
    step = max(1, w // 640)
    big = netpbm(["pamscale", "-xscale", str(step), "-yscale", str(step), "-nomix"], ppm(picture))
    if (w, h) != (640 * step, 480 * step):
        big = netpbm(["pamscale", "-width", str(w), "-height", str(h), "-filter=box"], big)
    inner = read_ppm(big)
    left, top = (width - w) // 2, (height - h) // 2
    black = bytes(3 * width)
    rows = [black] * top
    for y in range(h):
        row = inner[2][y * w * 3:(y + 1) * w * 3]
        rows.append(bytes(3 * left) + row + bytes(3 * (width - w - left)))
    rows += [black] * (height - h - top)
    return width, height, b"".join(rows)


def max_difference(a, b):
    """The largest difference of any channel of any pixel of two pictures
    (255 when their sizes differ)."""
    if a[:2] != b[:2]:
        return 255
    with tempfile.TemporaryDirectory() as tmp:
        paths = [os.path.join(tmp, name) for name in ("a.ppm", "b.ppm")]
        for path, picture in zip(paths, (a, b)):
            with open(path, "wb") as f:
                f.write(ppm(picture))
        diff = subprocess.run(["pamarith", "-difference", *paths], check=True,
                              capture_output=True).stdout
    return int(netpbm(["pamsumm", "-max", "-brief"], diff).split()[0])


def on_screen(shot, picture):
    """picture when the screenshot shows it sharply scaled to the screen's
    size (within TOLERANCE); None otherwise."""
    want = sharp(picture, shot[0], shot[1])
    return picture if max_difference(shot, want) <= TOLERANCE else None
