#!/usr/bin/env python3
"""Recounts a finished density program from its dump, on its own.

The dump (one item a line):
  node <index> <op> <in0> <in1> <in2> <i0> <i1> <i2> <i3> <cached> <hasInterpolated>
  pool <entries...>
  roots <node indices...>     (in the order they were added, repeats kept)
  plan <root> | <order...> | <interpolated...>
  planof <one entry per node>

From the nodes, the pool and the roots alone this script derives how often every node is read,
which nodes must be cached, which carry an interpolated node, the plans (one per distinct root,
a post-order walk) and the node-to-plan table, and compares them with what the dump says.
Output: "uses <count per node>", then one "mismatch ..." line per difference.
"""
import sys

CONSTANT, INTERVAL_SELECT, NOISE, SPLINE, FIND_TOP_SURFACE, INTERPOLATED = 0, 23, 25, 30, 31, 32
# Ops that read nothing (constants, gradients, shifts, blended noise, distance, end islands).
LEAVES = {0, 24, 26, 27, 28, 29, 33, 35}


def inputs(node, pool):
    op, in0, in1, in2, i2, i3 = node["op"], node["in0"], node["in1"], node["in2"], node["i2"], node["i3"]
    ranged = pool[i2:i2 + i3]
    if 1 <= op <= 6 or op == FIND_TOP_SURFACE:
        return [in0, in1]
    if op in (21, 22):
        return [in0, in1, in2]
    if op == INTERVAL_SELECT:
        return [in0] + ranged
    if op == NOISE:
        return [i for i in (in0, in1, in2) if i >= 0]
    if op == SPLINE:
        return ranged
    if op in LEAVES:
        return []
    return [in0]


def walk_inputs(node, pool):
    """The inputs the plan walk descends into (a node that carries an interpolated node)."""
    op = node["op"]
    if op in (NOISE, FIND_TOP_SURFACE, INTERPOLATED) or op in LEAVES:
        return []
    return inputs(node, pool)


def main():
    nodes, pool, roots, plans, plan_of = [], [], [], [], []
    with open(sys.argv[1]) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            kind, rest = words[0], words[1:]
            if kind == "node":
                names = ["index", "op", "in0", "in1", "in2", "i0", "i1", "i2", "i3", "cached", "interp"]
                node = dict(zip(names, map(int, rest)))
                if node["index"] != len(nodes):
                    print("mismatch node numbering at", node["index"])
                nodes.append(node)
            elif kind == "pool":
                pool = list(map(int, rest))
            elif kind == "roots":
                roots = list(map(int, rest))
            elif kind == "plan":
                parts = " ".join(rest).split("|")
                plans.append((int(parts[0]), list(map(int, parts[1].split())), list(map(int, parts[2].split()))))
            elif kind == "planof":
                plan_of = list(map(int, rest))

    uses = [0] * len(nodes)
    for index, node in enumerate(nodes):
        for i in inputs(node, pool):
            if not 0 <= i < index:
                print("mismatch node", index, "reads", i, "which is not an earlier node")
                continue
            uses[i] += 1
    for r in roots:
        uses[r] += 1
    print("uses", " ".join(map(str, uses)))

    for index, node in enumerate(nodes):
        always = NOISE <= node["op"] <= INTERPOLATED
        cached = 1 if node["op"] != CONSTANT and (uses[index] > 1 or always) else 0
        if cached != node["cached"]:
            print("mismatch cached of node", index, "is", node["cached"], "recounted", cached)
        interp = 1 if node["op"] == INTERPOLATED or any(nodes[i]["interp"] for i in inputs(node, pool)) else 0
        if interp != node["interp"]:
            print("mismatch hasInterpolated of node", index, "is", node["interp"], "recounted", interp)

    expected_plans, expected_plan_of = [], [-1] * len(nodes)
    for r in roots:
        if expected_plan_of[r] != -1:
            continue
        order, interpolated, seen = [], [], set()

        def visit(n):
            if n in seen:
                return
            seen.add(n)
            node = nodes[n]
            if node["op"] == CONSTANT:
                return
            if node["interp"]:
                for i in walk_inputs(node, pool):
                    visit(i)
            order.append(n)
            if node["op"] == INTERPOLATED:
                interpolated.append(n)

        visit(r)
        expected_plan_of[r] = len(expected_plans)
        expected_plans.append((r, order, interpolated))
    if expected_plans != plans:
        print("mismatch plans: dumped", plans, "recounted", expected_plans)
    if expected_plan_of != plan_of:
        print("mismatch planOfNode: dumped", plan_of, "recounted", expected_plan_of)


if __name__ == "__main__":
    sys.setrecursionlimit(100000)
    main()
