#!/usr/bin/env python3
"""tools/include_levels.py on made-up trees and on this one."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
TOOL = os.path.join(ROOT, "tools", "include_levels.py")


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run(root):
    done = subprocess.run([sys.executable, TOOL, root], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


class IncludeLevels(unittest.TestCase):
    def made_up_tree(self, root):
        # base < mid < mid/inner (a library inside mid's folder) < top
        write(root, "CMakeLists.txt", "set(DROVIK_FOLDERS\n  base\n  mid\n  mid/inner\n  top  # the last\n)\n")
        write(root, "base/a.h", "#pragma once\n#include <vector>\n")
        write(root, "mid/b.cpp", '#include "base/a.h"\n#include "tests/kit/kit.h"\n')
        write(root, "mid/inner/c.cpp", '#include "mid/b.h"\n#include "base/a.h"\n')
        write(root, "top/d.cpp", '#include "mid/inner/c.h"\n')

    def test_this_tree_has_no_upward_include(self):
        code, lines = run(ROOT)
        self.assertEqual(code, 0, "\n".join(lines))

    def test_downward_includes_pass(self):
        with tempfile.TemporaryDirectory() as root:
            self.made_up_tree(root)
            self.assertEqual(run(root), (0, ["include_levels: no library includes a later one"]))

    def test_each_upward_include_is_named(self):
        cases = [
            ("base/late.cpp", '#include "top/d.h"\n', "base/late.cpp:1: includes top/d.h, of top"),
            # mid/inner is its own library, later than mid: mid may not include it.
            ("mid/e.cpp", '\n  #  include "mid/inner/c.h"\n', "mid/e.cpp:2: includes mid/inner/c.h, of mid/inner"),
            ("mid/inner/f.h", '#include "top/d.h"\n', "mid/inner/f.h:1: includes top/d.h, of top"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                self.made_up_tree(root)
                write(root, path, text)
                code, lines = run(root)
                self.assertEqual(code, 1)
                self.assertTrue(lines[0].startswith(expected), lines)
                self.assertEqual(lines[-1], "include_levels: 1 upward includes")


if __name__ == "__main__":
    unittest.main()
