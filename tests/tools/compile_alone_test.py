#!/usr/bin/env python3
"""tools/compile-alone on a made-up folder and its compile commands: each file is checked on its
own with g++, so a file that leans on another's includes, and a call only g++ finds ambiguous,
fail; a header is checked on its own with its source's flags."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "compile-alone")

FILES = {
    # Includes what it uses.
    "names.h": "#pragma once\n#include <string>\nstd::string greeting();\n",
    "names.cpp": '#include "names.h"\nstd::string greeting() { return "hi"; }\n',
    # Uses std::vector, which only a batch neighbour would have brought in.
    "leans.cpp": '#include "names.h"\nint count() { std::vector<int> v{1, 2}; return int(v.size()); }\n',
    # A header that uses std::map without including it.
    "table.h": "#pragma once\n#include <string>\nusing Table = std::map<std::string, std::string>;\n",
    # One pair in braces: the map's initialiser list, or a map from two pointers (its iterator
    # constructor) copied: g++ 12 calls the constructor ambiguous.
    "ambiguous.cpp": "#include <map>\n#include <string>\nstruct T {\n  explicit T(std::map<std::string, std::string> t) : t(t) {}\n"
                     "  std::map<std::string, std::string> t;\n};\nT make() { T t({{\"greet\", \"Hi %s\"}}); return t; }\n",
    # Compiled by no command here (another platform's).
    "windows_only.cpp": "#include <windows.h>\n",
}


class CompileAlone(unittest.TestCase):
    def test_each_file_on_its_own(self):
        with tempfile.TemporaryDirectory() as root:
            for name, text in FILES.items():
                with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                    f.write(text)
            commands = [{"directory": root, "file": os.path.join(root, name),
                         "command": f"g++ -std=c++20 -I{root} -o {name}.o -c {os.path.join(root, name)}"}
                        for name in ("names.cpp", "leans.cpp", "ambiguous.cpp")]
            with open(os.path.join(root, "compile_commands.json"), "w", encoding="utf-8") as f:
                json.dump(commands, f)
            files = [os.path.join(root, n) for n in sorted(FILES)]
            done = subprocess.run([sys.executable, TOOL, "-j", "2", "--tree", root, *files], capture_output=True, text=True)
            lines = done.stdout.splitlines()
            self.assertEqual(done.returncode, 1, done.stdout)
            self.assertEqual(lines[-1], "compile-alone: 5 files, 3 failed")
            failed = sorted(line for line in lines if line.endswith("does not compile on its own:"))
            self.assertEqual(failed, [f"compile-alone: {os.path.join(root, n)} does not compile on its own:"
                                      for n in ("ambiguous.cpp", "leans.cpp", "table.h")])
            self.assertIn("ambiguous", done.stdout)
            self.assertEqual(lines[-2], f"compile-alone: no command here compiles {os.path.join(root, 'windows_only.cpp')}")

            # Once the files include what they use and the call names its type, all pass.
            fixes = {"leans.cpp": FILES["leans.cpp"].replace('"names.h"\n', '"names.h"\n#include <vector>\n'),
                     "table.h": FILES["table.h"].replace("<string>\n", "<map>\n#include <string>\n"),
                     "ambiguous.cpp": FILES["ambiguous.cpp"].replace("t({{", "t(std::map<std::string, std::string>{{")}
            for name, text in fixes.items():
                with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                    f.write(text)
            done = subprocess.run([sys.executable, TOOL, "--tree", root, *files[:-1]], capture_output=True, text=True)
            self.assertEqual((done.returncode, done.stdout.splitlines()[-1]), (0, "compile-alone: 5 files, 0 failed"), done.stdout)


if __name__ == "__main__":
    unittest.main()
