#!/usr/bin/env python3
"""The player body pose in doubles, for the pose test.

Each input line is a JSON object: the pose's fields used here (headYaw, headPitch, limbSwing,
limbSwingAmount, attackTime, crouching, age, swimAmount, visuallySwimming, rightArmPose,
leftArmPose, useTicks, chargeTicks, leftHanded, swingOffHand, riding, fallFlying, limbDivisor)
and "parts": {name: [tx, ty, tz, rx, ry, rz]} of the model's parts before posing. Prints one JSON
object per line with the parts after posing.
"""
import json
import math
import sys

PI = math.pi
TWO_PI = 2 * math.pi
DEG = math.pi / 180


def wrap(d):
    r = math.fmod(d, TWO_PI)
    if r < -PI:
        r += TWO_PI
    if r >= PI:
        r -= TWO_PI
    return r


def rotlerp(a, t, f):
    return a + f * wrap(t - a)


def lerp(a, t, f):
    return a + f * (t - a)


TX, TY, TZ, RX, RY, RZ = range(6)


def pose_arm(right, p, parts, look_x, look_y):
    arm = parts["right_arm" if right else "left_arm"]
    other = parts["left_arm" if right else "right_arm"]
    kind = p["rightArmPose"] if right else p["leftArmPose"]
    sign = 1 if right else -1
    if kind == 0:
        arm[RY] = 0
    elif kind == 1:
        arm[RX] = arm[RX] * 0.5 - PI / 10
        arm[RY] = 0
    elif kind == 2:
        arm[RX] = arm[RX] * 0.5 - 0.3 * PI
        arm[RY] = -PI / 6 * sign
    elif kind == 3:
        arm[RY] = look_y - 0.1 * sign
        other[RY] = look_y + 0.5 * sign
        arm[RX] = other[RX] = look_x - PI / 2
    elif kind == 4:
        arm[RX] = arm[RX] * 0.5 - PI
        arm[RY] = 0
    elif kind == 5:
        c = PI / 12 if p["crouching"] else 0
        arm[RX] = min(max(look_x - 110 * DEG - c, -2.4), 3.3)
        arm[RY] = look_y - PI / 12 * sign
    elif kind == 6:
        arm[RX] = min(max(look_x, -1.2), 1.2) - 85 * DEG
        arm[RY] = look_y - PI / 6 * sign
    elif kind == 7:
        arm[RX] = arm[RX] * 0.5 - PI / 5
        arm[RY] = 0
    elif kind == 8:
        arm[RY] = look_y - 0.3 * sign
        other[RY] = look_y + 0.6 * sign
        arm[RX] = look_x - PI / 2 + 0.1
        other[RX] = look_x - 1.5
    elif kind == 9:
        arm[RX] = -0.97079635
        arm[RY] = -0.8 * sign
        if p["chargeTicks"] > 0:
            f = min(p["chargeTicks"], max(0, p["useTicks"])) / p["chargeTicks"]
            other[RX] = -0.97079635 - 0.6 * f
            other[RY] = (0.4 + 0.45 * f) * sign
        else:
            other[RX] = -0.97079635
            other[RY] = 0.4 * sign


def pose_body(p, parts):
    head = parts.get("head")
    look_x = look_y = 0
    if head:
        head[RY] = p["headYaw"] * DEG
        head[RX] = p["headPitch"] * DEG
        if p["fallFlying"]:
            head[RX] = -PI / 4
        elif p["swimAmount"] > 0 and p["visuallySwimming"]:
            head[RX] = rotlerp(head[RX], -PI / 4, p["swimAmount"])
        look_y, look_x = head[RY], head[RX]
    names = ["body", "right_arm", "left_arm", "right_leg", "left_leg"]
    if any(n not in parts for n in names):
        return
    body, ra, la, rl, ll = (parts[n] for n in names)
    w = p["limbSwingAmount"] / max(1, p["limbDivisor"])
    q = 0.6662 * p["limbSwing"]
    ra[RX] = math.cos(q + PI) * w
    la[RX] = math.cos(q) * w
    rl[RX] = math.cos(q) * 1.4 * w
    ll[RX] = math.cos(q + PI) * 1.4 * w
    for limb in (ra, la, rl, ll):
        limb[RY] = limb[RZ] = 0
    body[RX] = body[RY] = body[RZ] = 0
    if p["riding"]:
        ra[RX] -= PI / 5
        la[RX] -= PI / 5
        rl[RX:RZ + 1] = [-0.45 * PI, PI / 10, PI / 40]
        ll[RX:RZ + 1] = [-0.45 * PI, -PI / 10, -PI / 40]
    if p["leftArmPose"] in (3, 8, 9):
        pose_arm(True, p, parts, look_x, look_y)
        pose_arm(False, p, parts, look_x, look_y)
    else:
        pose_arm(False, p, parts, look_x, look_y)
        pose_arm(True, p, parts, look_x, look_y)
    attack_right = p["leftHanded"] == p["swingOffHand"]
    at = p["attackTime"]
    if at > 0:
        s = math.sin(2 * PI * math.sqrt(at)) * 0.2
        if not attack_right:
            s = -s
        body[RY] = s
        ra[TZ] = math.sin(s) * 5
        ra[TX] = -math.cos(s) * 5
        la[TZ] = -math.sin(s) * 5
        la[TX] = math.cos(s) * 5
        ra[RY] += s
        la[RY] += s
        la[RX] += s
        qq = 1 - at
        a = math.sin((1 - qq ** 4) * PI)
        b = math.sin(at * PI)
        h = -(head[RX] - 0.7) if head else 0.7
        arm = ra if attack_right else la
        arm[RX] -= a * 1.2 + h * b * 0.75
        arm[RY] += 2 * s
        arm[RZ] += b * -0.4
    else:
        ra[TX], la[TX], ra[TZ], la[TZ] = -5, 5, 0, 0
    if p["crouching"]:
        body[RX] = 0.5
        ra[RX] += 0.4
        la[RX] += 0.4
        for leg in (rl, ll):
            leg[TZ], leg[TY] = 4.0, 12.2
        if head:
            head[TY] = 4.2
        ra[TY] = la[TY] = 5.2
        body[TY] = 3.2
    else:
        for leg in (rl, ll):
            leg[TZ], leg[TY] = 0.1, 12
        if head:
            head[TY] = 0
        ra[TY] = la[TY] = 2
        body[TY] = 0
    t = p["age"]
    c = math.cos(0.09 * t) * 0.05 + 0.05
    d = math.sin(0.067 * t) * 0.05
    ra[RZ] += c
    ra[RX] += d
    la[RZ] -= c
    la[RX] -= d
    sa = p["swimAmount"]
    if sa > 0:
        m = math.fmod(p["limbSwing"], 26)
        fl = sa
        fr = 0 if at > 0 else sa

        def quad(x):
            return x * x - 65 * x

        rxt, ryt, lz, rz = 0, PI, PI, PI
        if m < 14:
            k = 1.8707964 * quad(m) / quad(14)
            lz, rz = PI + k, PI - k
        elif m < 22:
            k = (m - 14) * 0.125
            rxt = PI / 2 * k
            lz = 5.012389 - 1.8707964 * k
            rz = 1.2707963 + 1.8707964 * k
        else:
            rxt = PI / 2 - PI / 2 * 0.25 * (m - 22)
        la[RX] = rotlerp(la[RX], rxt, fl)
        la[RY] = rotlerp(la[RY], ryt, fl)
        la[RZ] = rotlerp(la[RZ], lz, fl)
        ra[RX] = lerp(ra[RX], rxt, fr)
        ra[RY] = lerp(ra[RY], ryt, fr)
        ra[RZ] = lerp(ra[RZ], rz, fr)
        ll[RX] = lerp(ll[RX], 0.3 * math.cos(p["limbSwing"] / 3 + PI), sa)
        rl[RX] = lerp(rl[RX], 0.3 * math.cos(p["limbSwing"] / 3), sa)


for line in sys.stdin:
    if not line.strip():
        continue
    p = json.loads(line)
    parts = p["parts"]
    pose_body(p, parts)
    print(json.dumps(parts))
