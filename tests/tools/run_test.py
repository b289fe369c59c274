#!/usr/bin/env python3
"""tools/run in a copy of its folder, with a cmake on the PATH that only records its command
lines and leaves programs that record theirs: what each command line builds and starts."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "run")

FAKE_CMAKE = """#!/bin/sh
echo "cmake $*" >> "$RECORD"
mkdir -p build/bin
for program in Drovik DrovikLauncher; do
  printf '#!/bin/sh\\necho "%s $*" >> "$RECORD"\\n' "$program" > "build/bin/$program"
  chmod +x "build/bin/$program"
done
"""


def executable(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class Run(unittest.TestCase):
    def run_with(self, arguments, jobs=None):
        """The recorded lines of `tools/run <arguments>` (cmake's and the started program's)."""
        with tempfile.TemporaryDirectory() as root:
            tools, bin_dir = os.path.join(root, "tools"), os.path.join(root, "path")
            os.makedirs(tools)
            os.makedirs(bin_dir)
            shutil.copy(RUN, os.path.join(tools, "run"))
            executable(os.path.join(tools, "setup"), "#!/bin/sh\nexit 0\n")
            executable(os.path.join(bin_dir, "cmake"), FAKE_CMAKE)
            record = os.path.join(root, "record")
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], RECORD=record,
                       DROVIK_ASSETS_DIR=os.path.join(root, "assets"))
            env.pop("DROVIK_JOBS", None)
            if jobs:
                env["DROVIK_JOBS"] = jobs
            done = subprocess.run(["bash", os.path.join(tools, "run"), *arguments], env=env, capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(record, encoding="utf-8") as f:
                return f.read().splitlines()

    def test_what_each_command_line_builds_and_starts(self):
        cases = [
            (["--launcher"], None, "DrovikLauncher", "DrovikLauncher "),
            (["--launcher", "--mock", "home", "--page", "mods"], "3", "DrovikLauncher", "DrovikLauncher --mock home --page mods"),
            ([], None, "Drovik drovik_modapi", "Drovik "),
            (["--help"], "2", "Drovik drovik_modapi", "Drovik --help"),
            (["--width", "800", "--launcher"], None, "Drovik drovik_modapi", "Drovik --width 800 --launcher"),
        ]
        for arguments, jobs, targets, started in cases:
            with self.subTest(arguments=arguments):
                lines = self.run_with(arguments, jobs)
                self.assertEqual(len(lines), 3, lines)
                self.assertTrue(lines[0].startswith("cmake -S . -B build "), lines)
                cores = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
                self.assertEqual(lines[1], f"cmake --build build -j {jobs or cores} --target {targets}")
                self.assertEqual(lines[2], started)


if __name__ == "__main__":
    unittest.main()
