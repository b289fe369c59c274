#!/usr/bin/env python3
"""Checks that no library includes a header of a library after it in DROVIK_FOLDERS.

Each folder of DROVIK_FOLDERS (the top-level CMakeLists.txt) is one library and may use only the
libraries listed before it. A source or header belongs to the deepest listed folder that holds it
(client/jvm/vm, natives, host and screens are four libraries in client/jvm). Quoted includes
that name a file of another listed folder are checked; system headers and includes of other
trees (tests, tools) are not. Prints one line per upward include and exits with 1 when there is any.

    tools/include_levels.py [ROOT]
"""
import os
import re
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)


def folders_of(root):
    """The DROVIK_FOLDERS list, in order."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"set\(DROVIK_FOLDERS\s+(.*?)\)", text, re.S)
    if not match:
        raise SystemExit("include_levels: no DROVIK_FOLDERS in CMakeLists.txt")
    return [line.split("#")[0].strip() for line in match.group(1).splitlines() if line.split("#")[0].strip()]


def owner(path, folders):
    """The index of the deepest listed folder that holds the relative path, or None."""
    best = None
    for index, folder in enumerate(folders):
        if path.startswith(folder + "/") and (best is None or len(folder) > len(folders[best])):
            best = index
    return best


def upward_includes(root):
    """(file, line number, included name, its folder) for every include of a later library."""
    folders = folders_of(root)
    found = []
    for index, folder in enumerate(folders):
        top = os.path.join(root, folder)
        for directory, subfolders, files in os.walk(top):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                full = os.path.join(directory, name)
                relative = os.path.relpath(full, root).replace(os.sep, "/")
                if owner(relative, folders) != index:
                    continue  # a file of a deeper listed folder: checked as its own library's
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    target = owner(match.group(1), folders)
                    if target is not None and target > index:
                        line = text.count("\n", 0, match.start()) + 1
                        found.append((relative, line, match.group(1), folders[target]))
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = upward_includes(root)
    for relative, line, included, folder in found:
        print(f"{relative}:{line}: includes {included}, of {folder}, which comes later in DROVIK_FOLDERS")
    if found:
        print(f"include_levels: {len(found)} upward includes")
        return 1
    print("include_levels: no library includes a later one")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
