#!/usr/bin/env python3
"""Where the survival HUD's icons land in a capture, from the HUD's layout rules.

Input: framebuffer width and height, GUI scale, health, food, level, progress. Output, one a
line: "x y sprite" for the centre pixel of each heart and food icon (the sprite seen there), for
points along the experience bar's middle row ("hud/experience_bar_progress" inside the progress,
"hud/experience_bar_background" beyond), points of the hotbar and of the selection over slot 0,
and "box x0 y0 x1 y1" for the level's text in pixels.
Text is measured with the demo font's advance of 6 for a digit.
"""
import math
import sys

fw, fh, scale, health, food, level, progress = sys.stdin.read().split()
fw, fh, scale = int(fw), int(fh), int(scale)
health, food, level, progress = math.ceil(float(health)), int(food), int(level), float(progress)
w, h = fw // scale, fh // scale
left, bottom = w // 2 - 91, h - 39


def centre(x, y):
    return "%d %d" % ((x + 4) * scale + scale // 2, (y + 4) * scale + scale // 2)


for i in range(10):
    j = 2 * i + 1
    sprite = "hud/heart/full" if j < health else "hud/heart/half" if j == health else "hud/heart/container"
    print(centre(left + i * 8, bottom), sprite)
for k in range(10):
    j = 2 * k + 1
    sprite = "hud/food_full" if food > j else "hud/food_half" if food == j else "hud/food_empty"
    print(centre(w // 2 + 82 - 8 * k, bottom), sprite)
bx, by = (w - 182) // 2, h - 29
px = min(int(183 * progress), 182)
for x in range(bx + 1, bx + 181, 15):
    sprite = "hud/experience_bar_progress" if x < bx + px else "hud/experience_bar_background"
    print("%d %d %s" % (x * scale + scale // 2, (by + 2) * scale + scale // 2, sprite))
# The hotbar (182 x 22 at the bottom centre) in its top row above the slots' items, right of
# the selection (24 x 23, one pixel further out, over slot 0), and the selection below the item.
for k in range(2, 9):
    x = w // 2 - 91 + 20 * k + 11
    print("%d %d hud/hotbar" % (x * scale + scale // 2, (h - 21) * scale + scale // 2))
sx = w // 2 - 92
print("%d %d hud/hotbar_selection" % ((sx + 12) * scale + scale // 2, (h - 2) * scale + scale // 2))
text = str(level)
tw = 6 * len(text)
tx, ty = (w - tw) // 2, h - 35
print("box %d %d %d %d" % (tx * scale, ty * scale, (tx + tw) * scale, (ty + 8) * scale))
