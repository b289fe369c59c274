#!/usr/bin/env python3
"""Independent checks of a mob simulation trace (mob_sim_trace_test.cpp): recomputes from the
rules, with Python's own float handling, what the trace's states and calls must show.

Usage: mob_sim_checks.py TRACE
Prints one line per check with the number of cases it covered, then "all checks passed", or the
first failures."""
import math
import struct
import sys


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


DEG = f32(57.29578)  # degrees per radian, single precision


def degrees_of(y, x):
    return f32(math.atan2(y, x) * DEG)


def wrap_degrees(a):
    r = f32(math.fmod(a, 360.0))  # fmod is exact, so this is fmodf
    if r >= 180.0:
        r = f32(r - 360.0)
    if r < -180.0:
        r = f32(r + 360.0)
    return r


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def player_at(t):
    return (4.5 + 12 * math.cos(t * 0.004), 64.0, 4.5 + 12 * math.sin(t * 0.004))


def read(path):
    states, calls, gone = {}, [], []
    current = None
    with open(path) as f:
        for raw in f:
            w = raw.split()
            if w[0] == "state":
                current = {}
                states[int(w[1])] = current
            elif w[0] == "mob":
                current[int(w[1])] = w
            elif w[0] == "shot":
                pass
            elif w[1] == "gone":
                gone.append((int(w[0]), int(w[2])))
            else:
                calls.append((int(w[0]), w[1:]))
    return states, calls, gone


def field(w, key, count=1):
    i = w.index(key, 3)
    return w[i + 1:i + 1 + count]


class Dragon:
    def __init__(self, w):
        self.x, self.y, self.z = float(w[3]), float(w[4]), float(w[5])
        self.mx, self.my, self.mz = (float(v) for v in field(w, "m", 3))
        # Floats are written in their shortest form: read back to the same single value.
        self.yaw, _, self.pitch = (f32(float(v)) for v in field(w, "yaw", 3))
        self.angle = f32(float(field(w, "g")[0]))
        self.look = int(field(w, "l")[0])
        self.phase = int(field(w, "b")[0])

    def circle_tick(self):
        """One tick of a circling dragon: its steering, turn and pitch, then the move."""
        self.look += 1
        self.angle = f32(self.angle + f32(0.018))
        gx = math.cos(self.angle) * 48.0
        gy = 80.0 + math.sin(f32(self.angle * f32(3.0))) * 8.0
        gz = math.sin(self.angle) * 48.0
        ax, ay, az = gx - self.x, gy - self.y, gz - self.z
        length = max(1e-6, math.sqrt(ax * ax + ay * ay + az * az))
        self.mx += (ax / length * 1.1 - self.mx) * 0.05
        self.my += (ay / length * 1.1 - self.my) * 0.05
        self.mz += (az / length * 1.1 - self.mz) * 0.05
        turn = clamp(wrap_degrees(f32(degrees_of(-self.mx, self.mz) - self.yaw)), -6.0, 6.0)
        self.yaw = f32(self.yaw + turn)
        horizontal = max(0.05, math.sqrt(self.mx * self.mx + self.mz * self.mz))
        self.pitch = clamp(-degrees_of(self.my, horizontal), -30.0, 30.0)
        self.x += self.mx
        self.y += self.my
        self.z += self.mz

    def key(self):
        return (self.x, self.y, self.z, self.mx, self.my, self.mz, self.yaw, self.pitch, self.angle, self.look)


def main():
    states, calls, gone = read(sys.argv[1])
    failures = []
    counts = {}

    def check(name, ok, detail):
        counts[name] = counts.get(name, 0) + 1
        if not ok:
            failures.append(name + ": " + detail)

    ids = {w[2]: i for i, w in states[0].items()}
    dragon = ids["ender_dragon"]

    # The dragon circling: twenty ticks recomputed from each state whose next state shows it
    # still circling and ticked all along (its phase ticks grew by 20).
    ticks = sorted(states)
    for a, b in zip(ticks, ticks[1:]):
        if dragon not in states[a] or dragon not in states[b]:
            continue
        d0, d1 = Dragon(states[a][dragon]), Dragon(states[b][dragon])
        if d0.phase != 0 or d1.phase != 0 or d1.look != d0.look + 20:
            continue
        for _ in range(20):
            d0.circle_tick()
        check("dragon flight", d0.key() == d1.key(), "from tick %d: %r != %r" % (a, d0.key(), d1.key()))

    # The creeper's blast, with griefing off: the player takes (1 - d/6) x 14 within 6 blocks of
    # its centre, in the tick the creeper leaves the list.
    creeper = ids["creeper"]
    for t, mob in gone:
        if mob != creeper:
            continue
        blasts = [c for tick, c in calls if tick == t and c[0] == "damage" and c[4] == "0.4"]
        check("creeper blast", len(blasts) == 1, "tick %d: %d damage calls" % (t, len(blasts)))
        for c in blasts:
            cx, cz = float(c[2]), float(c[3])
            cy = 64 + f32(1.7) * 0.5
            px, py, pz = player_at(t)
            d = math.sqrt((px - cx) ** 2 + (py - cy) ** 2 + (pz - cz) ** 2)
            expected = f32((1 - d / 6) * 14)
            check("creeper blast", d < 6 and f32(float(c[1])) == expected, "tick %d: %s != %r" % (t, c[1], expected))

    def times(name):
        return [t for t, c in calls if c[0] == "sound" and c[1] == name]

    warns, shoots = times("entity.ghast.warn"), times("entity.ghast.shoot")
    for s in shoots:
        check("ghast warning", s - 10 in warns, "shot at %d without a warning 10 ticks before" % s)
    blaze = times("entity.blaze.shoot")
    bursts = [blaze[i:i + 3] for i in range(0, len(blaze) - len(blaze) % 3, 3)]
    for i, b in enumerate(bursts):
        check("blaze bursts", b[1] - b[0] >= 6 and b[2] - b[1] >= 6, "burst %r" % b)
        if i:
            check("blaze bursts", b[0] - bursts[i - 1][0] >= 100, "bursts %r %r" % (bursts[i - 1], b))
    arrows = times("entity.skeleton.shoot")
    for a, b in zip(arrows, arrows[1:]):
        check("skeleton arrows", b - a >= 40, "arrows at %d and %d" % (a, b))
    growls = times("entity.ender_dragon.growl")
    bites = [t for t, c in calls if c[0] == "damage" and c[4] == "1.6"]
    check("dragon bites", bites == growls, "bites %r, growls %r" % (bites, growls))
    for t, c in calls:
        if c[0] == "damage" and c[4] == "1.6":
            check("dragon bites", c[1] == "10", "tick %d: bite of %s" % (t, c[1]))
    for a, b in zip(bites, bites[1:]):
        check("dragon bites", b - a >= 40, "bites at %d and %d" % (a, b))
    for t, c in calls:
        if c[0] == "damage":
            check("untargetable player", not (1600 < t <= 1800), "damage at %d" % t)

    for name in sorted(counts):
        print("%s: %d" % (name, counts[name]))
    if failures:
        print("\n".join(failures[:20]))
        return 1
    needed = ["dragon flight", "creeper blast", "ghast warning", "blaze bursts", "skeleton arrows"]
    missing = [n for n in needed if not counts.get(n)]
    if missing:
        print("nothing to check for: " + ", ".join(missing))
        return 1
    print("all checks passed")
    return 0


sys.exit(main())
