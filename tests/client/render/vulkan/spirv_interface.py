#!/usr/bin/env python3
"""Prints what SPIR-V modules declare, each after a line "== FILE", read from spirv-dis's text (the oracle of the back end's
own reader):

    member NAME OFFSET SIZE      the block at set 0, binding 0 (size from the type; matrices:
                                 MatrixStride times columns)
    blocksize N                  the largest offset + size, rounded up to 16
    sampler NAME BINDING KIND    combined image samplers (0 2D, 1 array, 2 3D, 3 cube)
    input LOCATION COMPONENTS    input variables with a Location (built-ins left out)
    output LOCATION FLAT NAME    output variables with a Location
    flatinput LOCATION FLAT NAME input variables with a Location, with their Flat decoration
    spec NAME SPECID DEFAULT     boolean specialisation constants
    version V / source LANG VERSION / entry MODEL NAME / origin MODE
"""
import re
import subprocess
import sys


def main(path):
    text = subprocess.run(["spirv-dis", "--raw-id", path], check=True, capture_output=True, text=True).stdout
    names, member_names, decorations, member_decorations, types = {}, {}, {}, {}, {}
    variables, specs, lines = [], [], []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("; Version:"):
            lines.append("version " + line.split(":")[1].strip())
            continue
        m = re.match(r"(%\d+) = (Op\w+)(.*)", line)
        if m:
            rid, op, rest = m.group(1), m.group(2), m.group(3).split()
        else:
            parts = line.split()
            if not parts:
                continue
            rid, op, rest = None, parts[0], parts[1:]
        if op == "OpName":
            names[rest[0]] = re.search(r'"(.*)"', line).group(1)
        elif op == "OpMemberName":
            member_names[(rest[0], int(rest[1]))] = re.search(r'"(.*)"', line).group(1)
        elif op == "OpDecorate":
            decorations.setdefault(rest[0], {})[rest[1]] = rest[2] if len(rest) > 2 else True
        elif op == "OpMemberDecorate":
            member_decorations.setdefault((rest[0], int(rest[1])), {})[rest[2]] = rest[3] if len(rest) > 3 else True
        elif op in ("OpTypeBool",):
            types[rid] = ("scalar", 4)
        elif op in ("OpTypeInt", "OpTypeFloat"):
            types[rid] = ("scalar", int(rest[0]) // 8)
        elif op == "OpTypeVector":
            types[rid] = ("vector", rest[0], int(rest[1]))
        elif op == "OpTypeMatrix":
            types[rid] = ("matrix", rest[0], int(rest[1]))
        elif op == "OpTypeImage":
            types[rid] = ("image", rest[1], int(rest[3]))
        elif op == "OpTypeSampledImage":
            types[rid] = ("sampled", rest[0])
        elif op == "OpTypeStruct":
            types[rid] = ("struct", rest)
        elif op == "OpTypePointer":
            types[rid] = ("pointer", rest[0], rest[1])
        elif op == "OpTypeArray":
            types[rid] = ("array", rest[0])
        elif op == "OpVariable":
            variables.append((rid, rest[0], rest[1]))
        elif op in ("OpSpecConstantTrue", "OpSpecConstantFalse"):
            specs.append((rid, "true" if op == "OpSpecConstantTrue" else "false"))
        elif op == "OpSource":
            lines.append(f"source {rest[0]} {rest[1]}")
        elif op == "OpEntryPoint":
            lines.append(f"entry {rest[0]} {re.search(chr(34) + '(.*)' + chr(34), line).group(1)}")
        elif op == "OpExecutionMode":
            lines.append(f"origin {rest[1]}")

    block_size = 0
    for vid, ptype, storage in variables:
        pointer = types.get(ptype)
        if not pointer or pointer[0] != "pointer" or pointer[2] not in types:
            continue
        pointee_id = pointer[2]
        pointee = types[pointee_id]
        deco = decorations.get(vid, {})
        if storage == "Uniform" and pointee[0] == "struct" and deco.get("DescriptorSet", "0") == "0" and deco.get("Binding", "0") == "0":
            for i, member_type in enumerate(pointee[1]):
                mdeco = member_decorations.get((pointee_id, i), {})
                offset = int(mdeco.get("Offset", 0))
                t = types[member_type]
                if t[0] == "scalar":
                    size = t[1]
                elif t[0] == "vector":
                    size = types[t[1]][1] * t[2]
                elif t[0] == "matrix":
                    size = int(mdeco.get("MatrixStride", 0)) * t[2]
                else:
                    size = -1
                lines.append(f"member {member_names.get((pointee_id, i), '')} {offset} {size}")
                block_size = max(block_size, offset + size)
        elif storage == "UniformConstant" and pointee[0] == "sampled":
            dim, arrayed = types[pointee[1]][1], types[pointee[1]][2]
            kind = 3 if dim == "Cube" else 2 if dim == "3D" else 1 if arrayed else 0
            lines.append(f"sampler {names.get(vid, '')} {deco.get('Binding', 0)} {kind}")
        elif storage == "Input" and "BuiltIn" not in deco and "Location" in deco:
            components = pointee[2] if pointee[0] == "vector" else 1
            lines.append(f"input {deco['Location']} {components}")
            lines.append(f"flatinput {deco['Location']} {1 if 'Flat' in deco else 0} {names.get(vid, '')}")
        elif storage == "Output" and "BuiltIn" not in deco and "Location" in deco:
            lines.append(f"output {deco['Location']} {1 if 'Flat' in deco else 0} {names.get(vid, '')}")
    lines.append(f"blocksize {(block_size + 15) // 16 * 16}")
    for sid, default in specs:
        lines.append(f"spec {names.get(sid, '')} {decorations.get(sid, {}).get('SpecId', '?')} {default}")
    print("== " + path)
    print("\n".join(lines))


if __name__ == "__main__":
    for module in sys.argv[1:]:
        main(module)
