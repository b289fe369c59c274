#!/usr/bin/env python3
"""An independent computation of block texture mip chains, for the mip chain test.

    mip_oracle.py <input.json> <output.json>

The input holds {"textures": [{"width", "height", "pixels" (RGBA bytes), "levels", "strategy",
"bias"}]}; the output {"toLinear": [...], "toSrgb": [...], "chains": [[{"width", "height",
"pixels"}, ...], ...]}. The client does its arithmetic in single precision; every operation here
is rounded to single precision after it is done in double, which gives the same result for
+, -, * and / (double has more than twice the bits of single).
"""
import json
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def srgb_tables():
    to_linear = []
    for i in range(256):
        c = i / 255.0
        linear = c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
        to_linear.append(int(linear * 1023 + 0.5))
    to_srgb = []
    for j in range(1024):
        l = j / 1023.0
        s = l * 12.92 if l <= 0.0031308 else 1.055 * l ** (1 / 2.4) - 0.055
        to_srgb.append(int(s * 255 + 0.5))
    return to_linear, to_srgb


TO_LINEAR, TO_SRGB = srgb_tables()
STEPS = [0.125, 0.375, 0.625, 0.875]
LIFT = f32(0.025)


class Img:
    def __init__(self, w, h, px):
        self.w, self.h, self.px = w, h, list(px)

    def at(self, x, y):
        i = (y * self.w + x) * 4
        return self.px[i:i + 4]


def coverage(img, cutoff, scale):
    w, h = img.w, img.h
    if w < 2 or h < 2:
        return 0.0
    a = [min(1.0, max(0.0, f32(f32(img.px[i * 4 + 3] / 255.0) * scale))) for i in range(w * h)]
    count = 0
    for y in range(h - 1):
        for x in range(w - 1):
            a00, a10 = a[y * w + x], a[y * w + x + 1]
            a01, a11 = a[(y + 1) * w + x], a[(y + 1) * w + x + 1]
            for u in STEPS:
                for t in STEPS:
                    top = f32(f32(a00 * (1 - t)) + f32(a10 * t))
                    bottom = f32(f32(a01 * (1 - t)) + f32(a11 * t))
                    value = f32(f32(top * (1 - u)) + f32(bottom * u))
                    if value > cutoff:
                        count += 1
    return f32(f32(count / 16.0) / float((w - 1) * (h - 1)))


def fill_nearest(img):
    w, h = img.w, img.h
    found = [None] * (w * h)
    queue = []
    for x in range(w):
        for y in range(h):
            i = y * w + x
            if img.px[i * 4 + 3] != 0:
                found[i] = i
                queue.append(i)
    if not queue:
        for i in range(w * h):
            img.px[i * 4:i * 4 + 3] = [0, 0, 0]
        return
    head = 0
    while head < len(queue):
        i = queue[head]
        head += 1
        x, y = i % w, i // w
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < w and 0 <= ny < h:
                n = ny * w + nx
                if found[n] is None:
                    found[n] = found[i]
                    queue.append(n)
    for i in range(w * h):
        if img.px[i * 4 + 3] == 0:
            s = found[i]
            img.px[i * 4:i * 4 + 3] = img.px[s * 4:s * 4 + 3]


def fill_dark(img):
    best, colour = None, (255, 255, 255)
    for x in range(img.w):
        for y in range(img.h):
            p = img.at(x, y)
            if p[3] != 0 and (best is None or sum(p[:3]) < best):
                best, colour = sum(p[:3]), p[:3]
    for i in range(img.w * img.h):
        if img.px[i * 4 + 3] == 0:
            img.px[i * 4:i * 4 + 3] = [(c * 3) >> 2 for c in colour]


def halve(img, strategy):
    w, h = img.w >> 1, img.h >> 1
    px = []
    for y in range(h):
        for x in range(w):
            q = [img.at(2 * x, 2 * y), img.at(2 * x + 1, 2 * y), img.at(2 * x, 2 * y + 1), img.at(2 * x + 1, 2 * y + 1)]
            if strategy == 4:
                for c in range(4):
                    total = 0.0
                    for p in q:
                        if p[3] != 0:
                            total = f32(total + f32(TO_LINEAR[p[c]] / 1023.0))
                    linear = math.floor(f32(f32(total * 0.25) * 1023.0))
                    px.append(TO_SRGB[min(1023, max(0, linear))])
            else:
                for c in range(3):
                    px.append(TO_SRGB[min(1023, max(0, sum(TO_LINEAR[p[c]] for p in q) // 4))])
                px.append(sum(p[3] for p in q) >> 2)
    return Img(w, h, px)


def search_scale(level, cutoff, reference):
    s, lower, upper = 1.0, 0.0, 4.0
    best, best_diff = 1.0, math.inf
    for _ in range(5):
        c = coverage(level, cutoff, s)
        diff = abs(f32(c - reference))
        if diff < best_diff:
            best, best_diff = s, diff
        if c == reference:
            break
        if c < reference:
            lower, s = s, f32(f32(s + upper) / 2)
        else:
            upper, s = s, f32(f32(lower + s) / 2)
    return best


def rescale(level, s, bias):
    for i in range(3, len(level.px), 4):
        a = f32(f32(f32(f32(level.px[i] / 255.0) * s) + bias) + LIFT)
        a = min(1.0, max(0.0, a))
        level.px[i] = math.floor(f32(a * 255.0))


def chain(texture):
    img = Img(texture['width'], texture['height'], texture['pixels'])
    levels, strategy, bias = texture['levels'], texture['strategy'], f32(texture['bias'])
    if strategy == 0:
        strategy = 2 if any(img.px[i] == 0 for i in range(3, len(img.px), 4)) else 1
    cutout = strategy in (2, 3, 4)
    if strategy in (2, 3):
        fill_nearest(img)
    if strategy == 4:
        fill_dark(img)
    cutoff = f32(0.3) if strategy == 3 else 0.5
    measured = cutout and img.w >= 2 and img.h >= 2
    reference = coverage(img, cutoff, 1.0) if measured else 0.0
    out = [img]
    for _ in range(levels):
        if out[-1].w < 2 or out[-1].h < 2:
            break
        nxt = halve(out[-1], strategy)
        if cutout:
            s = search_scale(nxt, cutoff, reference) if measured and nxt.w >= 2 and nxt.h >= 2 else 1.0
            rescale(nxt, s, bias)
        out.append(nxt)
    return [{'width': i.w, 'height': i.h, 'pixels': i.px} for i in out]


def main():
    with open(sys.argv[1]) as f:
        request = json.load(f)
    result = {'toLinear': TO_LINEAR, 'toSrgb': TO_SRGB, 'chains': [chain(t) for t in request['textures']]}
    with open(sys.argv[2], 'w') as f:
        json.dump(result, f)


if __name__ == '__main__':
    main()
