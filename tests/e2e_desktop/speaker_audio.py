"""Measures the tones in a raw recording of the speaker (signed 16-bit mono
samples at 48 kHz): where each stretch of sound starts and ends, and within
a stretch the pitch of each tone and the sample where the next one takes
over, from the zero crossings of the wave."""

import array
import sys

RATE = 48000
TIMER_HZ = 1193181
MARGIN = 48  # crossings this near a tone change are left out of its fit


def read_samples(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def stretches(samples, min_gap=480):
    """(first, end) sample of each stretch of sound, stretches parted by at
    least min_gap samples of exact silence."""
    found, first, last = [], None, None
    for i, v in enumerate(samples):
        if v == 0:
            continue
        if first is None:
            first = i
        elif i - last - 1 >= min_gap:
            found.append((first, last + 1))
            first = i
        last = i
    if first is not None:
        found.append((first, last + 1))
    return found


def crossings(samples, first, end):
    """Times of the sign changes between first and end, each placed between
    its two samples by linear interpolation."""
    times, prev_i, prev_v = [], None, 0
    for i in range(first, end):
        v = samples[i]
        if v == 0:
            continue
        if prev_v and (v > 0) != (prev_v > 0):
            times.append(prev_i + (i - prev_i) * prev_v / (prev_v - v))
        prev_i, prev_v = i, v
    return times


def fit(points):
    """Least-squares line through (t, phase) points: (slope, intercept)."""
    n = len(points)
    mt = sum(t for t, _ in points) / n
    mp = sum(p for _, p in points) / n
    var = sum((t - mt) ** 2 for t, _ in points)
    slope = sum((t - mt) * (p - mp) for t, p in points) / var
    return slope, mp - slope * mt


def measure(samples, first, end, tones):
    """Each crossing is half a period on from the one before, so the crossing
    number gives the wave's phase. A line through the phases of each tone's
    crossings gives its pitch; where the lines of two neighbouring tones
    meet is the sample where the pitch changed. tones: (divisor, ms) in
    order, to say which crossings belong to which tone. Gives a list of
    (hz, first sample, end sample) per tone."""
    times = crossings(samples, first, end)
    phases = [(t, 0.5 * k) for k, t in enumerate(times)]
    nominal = [first]
    for _, ms in tones:
        nominal.append(nominal[-1] + ms * RATE // 1000)
    lines = []
    for k in range(len(tones)):
        lo, hi = nominal[k] + MARGIN, nominal[k + 1] - MARGIN
        lines.append(fit([(t, p) for t, p in phases if lo <= t <= hi]))
    edges = [first]
    for (s1, a1), (s2, a2) in zip(lines, lines[1:]):
        edges.append((a2 - a1) / (s1 - s2))
    edges.append(end)
    return [(slope * RATE, edges[k], edges[k + 1]) for k, (slope, _) in enumerate(lines)]


def check_tones(samples, tones, tolerance=0.001):
    """Fails unless the recording holds one stretch of sound made of the
    tones (divisor, ms), each at its pitch within tolerance and exactly its
    length in samples. Returns the measured (hz, first, end) list."""
    found = stretches(samples)
    if len(found) != 1:
        raise AssertionError(f"expected one stretch of sound, found {len(found)}: {found[:5]}")
    first, end = found[0]
    measured = measure(samples, first, end, tones)
    for (divisor, ms), (hz, start, stop) in zip(tones, measured):
        want_hz = TIMER_HZ / divisor
        if abs(hz - want_hz) > tolerance * want_hz:
            raise AssertionError(f"tone of divisor {divisor}: {hz:.2f} Hz, want {want_hz:.2f} Hz")
        length = round(stop - start)
        if length != ms * RATE // 1000:
            raise AssertionError(
                f"tone of divisor {divisor}: {stop - start:.2f} samples, want {ms * RATE // 1000}")
    return measured
