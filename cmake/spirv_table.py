#!/usr/bin/env python3
"""Writes a C++ source holding SPIR-V modules as constant word arrays and a table of them.

    spirv_table.py OUT.cpp INCLUDE NAMESPACE TABLE COUNT name=module.spv...

The rows are sorted by name in byte order; the table's row count is a separate constant.
"""
import struct
import sys


def main(argv):
    if len(argv) < 6:
        sys.exit("usage: spirv_table.py OUT.cpp INCLUDE NAMESPACE TABLE COUNT name=module.spv...")
    out, include, namespace, table, count = argv[1:6]
    rows = []
    for spec in argv[6:]:
        name, _, path = spec.partition("=")
        with open(path, "rb") as f:
            data = f.read()
        if len(data) % 4 != 0 or len(data) < 20:
            sys.exit(f"spirv_table.py: {path} is not a SPIR-V module")
        words = struct.unpack(f"<{len(data) // 4}I", data)
        if words[0] != 0x07230203:
            sys.exit(f"spirv_table.py: {path} does not start with the SPIR-V magic number")
        rows.append((name.encode(), name, words))
    rows.sort(key=lambda row: row[0])
    lines = [
        "// Generated at build time by cmake/spirv_table.py from the modules glslc compiled; do not edit.",
        f'#include "{include}"',
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "",
        f"namespace {namespace} {{",
        "namespace {",
    ]
    for index, (_, _, words) in enumerate(rows):
        lines.append(f"const uint32_t kModule{index}[] = {{")
        for start in range(0, len(words), 8):
            lines.append("    " + ", ".join(f"0x{w:08x}u" for w in words[start:start + 8]) + ",")
        lines.append("};")
    lines.append("}  // namespace")
    lines.append("")
    if rows:
        lines.append(f"const ShaderTwin {table}[] = {{")
        for index, (_, name, words) in enumerate(rows):
            lines.append(f'    {{"{name}", kModule{index}, {len(words)}u}},')
        lines.append("};")
    else:
        lines.append(f"const ShaderTwin {table}[1] = {{{{nullptr, nullptr, 0}}}};")
    lines.append(f"const size_t {count} = {len(rows)};")
    lines.append("")
    lines.append(f"}}  // namespace {namespace}")
    text = "\n".join(lines) + "\n"
    try:
        with open(out, "r") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
