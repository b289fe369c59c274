#!/usr/bin/env python3
"""tools/build-report on a made-up pair of trees: a .ninja_log, CTest JUnit files and GoogleTest
JSON reports as the test command leaves them in build/test and build/tsan."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "build-report")


def junit(path, entries):
    """entries: (name, seconds, status)"""
    cases = "".join(f'<testcase name="{n}" classname="{n}" time="{t}" status="{s}"/>' for n, t, s in entries)
    with open(path, "w", encoding="utf-8") as f:
        f.write(f'<?xml version="1.0" encoding="UTF-8"?><testsuite name="Linux-c++" tests="{len(entries)}">'
                f"{cases}</testsuite>")


def report(path, suites):
    """suites: {suite: [(test, seconds, failed)]}, written as GoogleTest's JSON output."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = {"testsuites": [{"name": suite, "testsuite": [
        {"name": name, "time": f"{seconds}s", "result": "COMPLETED",
         **({"failures": [{"failure": "x", "type": ""}]} if failed else {})} for name, seconds, failed in tests]}
        for suite, tests in suites.items()]}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f)


def sections(output):
    """The report's lines under each heading that ends with a colon."""
    result, current = {}, None
    for line in output.splitlines():
        if line and not line.startswith(" ") and line.endswith(":"):
            current = line
            result[current] = []
        elif line.startswith("  ") and current is not None:
            result[current].append(line.strip())
        elif not line.startswith("  "):
            current = None
    return result


class BuildReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        build = os.path.join(cls.dir.name, "build")
        cls.test_tree, cls.tsan_tree = os.path.join(build, "test"), os.path.join(build, "tsan")
        os.makedirs(cls.test_tree)
        os.makedirs(cls.tsan_tree)
        with open(os.path.join(cls.test_tree, ".ninja_log"), "w") as f:
            # A javac call that wrote three outputs (one step, an entry per output).
            f.write("# ninja log v5\n0\t25000\t0\tcommon/CMakeFiles/drovik_archive.dir/zip.cpp.o\t1\n"
                    "0\t3000\t0\tcommon/CMakeFiles/drovik_archive.dir/mod.cpp.o\t2\n"
                    "100\t4100\t0\tjava/a.jar\tab\n100\t4100\t0\tjava/b.jar\tab\n100\t4100\t0\tjava/stamp\tab\n")
        # Twelve shards of one program (1 to 12 s, each with a case of a tenth of its time), a
        # shard that crashed without its report, a fuzz replay, and a failed case.
        entries = [(f"drovik_a_tests.shard{i}", i, "run") for i in range(12)]
        entries += [("drovik_b_tests.shard0", 50, "fail"), ("fuzz_zip.replay", 30, "run")]
        # A ThreadSanitizer entry of the same CTest run: its report is in the other tree.
        entries += [("tsan.drovik_c_tests.shard0", 45, "run")]
        junit(os.path.join(cls.test_tree, "ctest-junit.xml"), entries)
        report(os.path.join(cls.tsan_tree, "test-results", "tsan.drovik_c_tests.shard0.json"),
               {"Pool": [("Steal", 0.05, False)]})
        for i in range(12):
            report(os.path.join(cls.test_tree, "test-results", f"drovik_a_tests.shard{i}.json"),
                   {"Suite": [(f"Case{i}", i / 10, i == 5)]})
        # The release client's run, in a JUnit file of its own.
        junit(os.path.join(cls.test_tree, "ctest-junit-release.xml"), [("drovik_release_client", 6.5, "run")])
        report(os.path.join(cls.test_tree, "test-results", "drovik_release_client.json"),
               {"ReleaseClient": [("Crash", 6.3, False)]})
        # A report an earlier run left behind: no entry of the last run names it.
        report(os.path.join(cls.test_tree, "test-results", "drovik_gone_tests.shard0.json"),
               {"Gone": [("Stale", 99, False)]})
        junit(os.path.join(cls.tsan_tree, "ctest-junit.xml"), [("drovik_a_tests.shard0", 40, "run")])
        report(os.path.join(cls.tsan_tree, "test-results", "drovik_a_tests.shard0.json"),
               {"Threads": [("Race", 35, False)]})

        # The report of both trees, which most tests read.
        cls.default = subprocess.run([sys.executable, TOOL, cls.test_tree], capture_output=True, text=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def run_tool(self, *extra):
        done = subprocess.run([sys.executable, TOOL, self.test_tree, *extra], capture_output=True, text=True) \
            if extra else self.default
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_build_part_stays(self):
        found = sections(self.run_tool())
        self.assertEqual(found["slowest 20 translation units (1 above 20 s):"][0],
                         "25.0 s  drovik_archive: zip.cpp")

    def test_a_step_with_several_outputs_counts_once(self):
        lines = self.run_tool().splitlines()
        self.assertIn(": 3 steps over 25 s of wall time", lines[0])
        self.assertEqual(lines[1], "compile 28 s, link and archive 0 s, other 4 s (sums of steps)")

    def test_slowest_shards_of_both_trees(self):
        out = self.run_tool()
        self.assertIn("last test run (", out)
        shards = sections(out)["slowest 10 shards:"]
        self.assertEqual(len(shards), 10)
        self.assertEqual(shards[:5], [
            f"50.0 s  {os.path.normpath(self.test_tree)}: drovik_b_tests.shard0 [fail]",
            f"45.0 s  {os.path.normpath(self.tsan_tree)}: tsan.drovik_c_tests.shard0",
            f"40.0 s  {os.path.normpath(self.tsan_tree)}: drovik_a_tests.shard0",
            f"11.0 s  {os.path.normpath(self.test_tree)}: drovik_a_tests.shard11",
            f"10.0 s  {os.path.normpath(self.test_tree)}: drovik_a_tests.shard10",
        ])
        self.assertTrue(any("drovik_release_client" in s for s in shards))
        self.assertFalse(any("fuzz_zip" in s for s in shards))

    def test_slowest_tests(self):
        tests = sections(self.run_tool())["slowest 10 tests:"]
        self.assertEqual(len(tests), 10)
        self.assertEqual(tests[:4], [
            f"35.0 s  Threads.Race ({os.path.normpath(self.tsan_tree)}: drovik_a_tests.shard0)",
            f"30.0 s  {os.path.normpath(self.test_tree)}: fuzz_zip.replay (CTest entry)",
            f"6.3 s  ReleaseClient.Crash ({os.path.normpath(self.test_tree)}: drovik_release_client)",
            f"1.1 s  Suite.Case11 ({os.path.normpath(self.test_tree)}: drovik_a_tests.shard11)",
        ])
        self.assertIn(f"0.5 s  Suite.Case5 ({os.path.normpath(self.test_tree)}: drovik_a_tests.shard5) [failed]",
                      tests)
        self.assertFalse(any("Stale" in t for t in tests))

    def test_one_tree_named(self):
        found = sections(self.run_tool("--runs", self.tsan_tree))
        self.assertEqual(found["slowest 10 shards:"], ["40.0 s  drovik_a_tests.shard0"])
        self.assertEqual(found["slowest 10 tests:"], ["35.0 s  Threads.Race (drovik_a_tests.shard0)"])

    def test_no_test_run(self):
        empty = tempfile.TemporaryDirectory()
        self.addCleanup(empty.cleanup)
        with open(os.path.join(empty.name, ".ninja_log"), "w") as f:
            f.write("# ninja log v5\n0\t1000\t0\tCMakeFiles/x.dir/a.cpp.o\t1\n")
        done = subprocess.run([sys.executable, TOOL, empty.name], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("shards", done.stdout)


if __name__ == "__main__":
    unittest.main()
