#!/usr/bin/env python3
"""Where name tags land: anchors projected with a column-major view-projection matrix.

Input: GUI width and height, the camera's yaw in degrees, m0..m15, then the camera-relative
anchors as x y z triples. Output, per anchor: "x y s" (the GUI position and the size of one text
pixel) or "none" when the tag is not drawn (behind the camera or too small), all in 32-bit floats
as the client computes them.
"""
import math
import struct
import sys


def f(x):
    return struct.unpack("f", struct.pack("f", x))[0]


v = [float(x) for x in sys.stdin.read().split()]
gw, gh, yaw = v[0], v[1], v[2]
m = [f(x) for x in v[3:19]]
pts = v[19:]


def w(p):
    return f(f(f(f(p[0] * m[3]) + f(p[1] * m[7])) + f(p[2] * m[11])) + m[15])


def clip(p, r):
    return f(f(f(f(p[0] * m[r]) + f(p[1] * m[r + 4])) + f(p[2] * m[r + 8])) + m[r + 12])


rad = f(f(yaw) * f(math.pi / 180.0))
out = []
for i in range(0, len(pts), 3):
    a = [f(x) for x in pts[i:i + 3]]
    wa = w(a)
    b = [f(a[0] - f(0.025 * f(math.cos(rad)))), a[1], f(a[2] - f(0.025 * f(math.sin(rad))))]
    wb = w(b)
    if wa <= f(0.05) or wb <= f(0.05):
        out.append("none")
        continue
    x1 = f(f(f(f(clip(a, 0) / wa) * 0.5) + 0.5) * gw)
    x2 = f(f(f(f(clip(b, 0) / wb) * 0.5) + 0.5) * gw)
    s = abs(f(x2 - x1))
    if s < f(0.05):
        out.append("none")
        continue
    y1 = f(f(1.0 - f(f(f(clip(a, 1) / wa) * 0.5) + 0.5)) * gh)
    out.append("%.9g %.9g %.9g" % (x1, y1, s))
print("\n".join(out))
