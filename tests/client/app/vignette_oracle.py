#!/usr/bin/env python3
"""The vignette as nested frames, pixel by pixel, for the GUI pass test.

Usage: vignette_oracle.py GUI_WIDTH GUI_HEIGHT SCALE BACKGROUND

Frame i (0..19) is the ring between the rectangle inset by i steps (i * width // 40 and
i * height // 40) and the one inset by i + 1 steps, black with alpha round((1 - i/20)^2 * 70)
(halves away from zero); frames with alpha 0 are not drawn. Over an opaque grey BACKGROUND
(0..255) a pixel becomes BACKGROUND * (1 - alpha / 255). Prints one line per framebuffer row
(top first): runs of "value*count" separated by blanks.
"""
import math
import sys


def alpha_of(i):
    f = 1.0 - i / 20.0
    return int(math.floor(f * 70.0 * f + 0.5))


def main():
    width, height, scale, background = (int(v) for v in sys.argv[1:5])
    steps_x = [i * width // 40 for i in range(21)]
    steps_y = [i * height // 40 for i in range(21)]

    def inside(i, x, y):
        return steps_x[i] <= x < width - steps_x[i] and steps_y[i] <= y < height - steps_y[i]

    def value(x, y):
        for i in range(20):
            if inside(i, x, y) and not inside(i + 1, x, y):
                a = alpha_of(i)
                return int(math.floor(background * (1 - a / 255.0) + 0.5))
        return background

    for row in range(height * scale):
        gui_y = row // scale
        runs = []
        for column in range(width * scale):
            v = value(column // scale, gui_y)
            if runs and runs[-1][0] == v:
                runs[-1][1] += 1
            else:
                runs.append([v, 1])
        print(" ".join("%d*%d" % (v, n) for v, n in runs))


if __name__ == "__main__":
    main()
