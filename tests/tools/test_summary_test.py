#!/usr/bin/env python3
"""tools/test-summary on made-up trees: CTest JUnit files and GoogleTest JSON reports as the test
command leaves them in build/test and build/tsan, and the files of a real CTest run that repeats
failed entries."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from build_report_test import junit, report  # noqa: E402

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "test-summary")


def skipped_report(path, suite, name):
    """A report of one case that GTEST_SKIP ended."""
    report(path, {suite: [(name, 0, False)]})
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace('"COMPLETED"', '"SKIPPED"'))


class TestSummary(unittest.TestCase):
    def summarise(self, build):
        """build(test_tree, tsan_tree) fills the trees; returns (exit code, output lines)."""
        with tempfile.TemporaryDirectory() as root:
            trees = [os.path.join(root, "test"), os.path.join(root, "tsan")]
            for tree in trees:
                os.makedirs(os.path.join(tree, "test-results"))
            build(*trees)
            done = subprocess.run([sys.executable, TOOL, *trees], capture_output=True, text=True)
            return done.returncode, done.stdout.splitlines()

    def test_a_run_of_both_trees(self):
        def build(test, tsan):
            results = os.path.join(test, "test-results")
            # Both trees' entries in the first tree's JUnit file, each report in its own tree.
            junit(os.path.join(test, "ctest-junit.xml"), [
                ("drovik_a_tests.shard0", 1, "run"), ("drovik_a_tests.shard1", 1, "fail"),
                ("drovik_a_tests.shard2", 1, "fail"),  # crashed: no report
                ("drovik_b_tests.shard0", 1, "fail"),  # its cases passed, the program did not
                ("fuzz_zip.replay", 1, "run"), ("tsan.drovik_a_tests.shard0", 1, "run")])
            report(os.path.join(results, "drovik_a_tests.shard0.json"), {"A": [("One", 0, False), ("Two", 0, False)]})
            report(os.path.join(results, "drovik_a_tests.shard1.json"), {"A": [("Three", 0, True)]})
            report(os.path.join(results, "drovik_b_tests.shard0.json"), {"B": [("One", 0, False)]})
            # The same case name in the other tree's shard of the same program is not a repeat.
            report(os.path.join(tsan, "test-results", "tsan.drovik_a_tests.shard0.json"), {"A": [("One", 0, False)]})
            # The release client's entries in a JUnit file of their own.
            junit(os.path.join(test, "ctest-junit-release.xml"), [("drovik_release_client.shard0", 1, "run")])
            skipped_report(os.path.join(results, "drovik_release_client.shard0.json"), "ReleaseClient", "Crash")

        code, lines = self.summarise(build)
        self.assertEqual(code, 1)
        self.assertEqual(lines[-1], "tests: 5 passed, 3 failed (1 skipped, 0 passed only on a second run)")
        self.assertEqual(sorted(lines[:-1]), sorted([
            "failed: A.Three", "failed: drovik_a_tests.shard2",
            "failed: drovik_b_tests.shard0 (the program failed after its tests)"]))

    def test_every_test_passed(self):
        def build(test, tsan):
            junit(os.path.join(test, "ctest-junit.xml"), [("drovik_a_tests.shard0", 1, "run"), ("fuzz.replay", 1, "run")])
            report(os.path.join(test, "test-results", "drovik_a_tests.shard0.json"), {"A": [("One", 0, False)]})

        self.assertEqual(self.summarise(build), (0, ["tests: 2 passed, 0 failed (0 skipped, 0 passed only on a second run)"]))

    def test_a_case_in_two_shards_fails(self):
        # Entries whose sharding is lost (a filter on the command line turns it off) all run
        # every case: each repeat counts as a failed test.
        def build(test, tsan):
            junit(os.path.join(test, "ctest-junit.xml"), [(f"drovik_r.shard{i}", 1, "run") for i in range(3)])
            for i in range(3):
                report(os.path.join(test, "test-results", f"drovik_r.shard{i}.json"), {"R": [("Run", 0, False)]})

        code, lines = self.summarise(build)
        self.assertEqual(code, 1)
        self.assertEqual(lines, ["failed: R.Run ran in both drovik_r.shard0 and drovik_r.shard1",
                                 "failed: R.Run ran in both drovik_r.shard0 and drovik_r.shard2",
                                 "tests: 1 passed, 2 failed (0 skipped, 0 passed only on a second run)"])

    def test_entries_that_passed_only_on_a_second_run(self):
        # A real CTest run as tools/test makes it: a failed entry runs once more, and the copy of
        # CTest's log beside the JUnit file holds every run's output.
        def build(test, tsan):
            project = os.path.join(test, "project")
            os.makedirs(project)
            marks = os.path.join(test, "marks")
            os.makedirs(marks)
            # Each flaky entry fails its first run, after 20 lines of output, and passes its second.
            flaky = ('if [ -e "{mark}" ]; then echo "second run of {n}"; else touch "{mark}"; '
                     'for i in $(seq 1 20); do echo "{n} line $i"; done; exit 1; fi')
            entries = {
                "flaky.shard0": flaky.format(mark=os.path.join(marks, "a"), n="a"),
                "tsan.flaky.shard1": flaky.format(mark=os.path.join(marks, "b"), n="b"),
                "steady": "echo steady",
                "broken": "echo broken; exit 1",
            }
            with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as f:
                f.write("cmake_minimum_required(VERSION 3.25)\nproject(flaky NONE)\nenable_testing()\n")
                for name, script in entries.items():
                    quoted = script.replace("\\", "\\\\").replace('"', '\\"')
                    f.write(f'add_test(NAME {name} COMMAND sh -c "{quoted}")\n')
            run = os.path.join(test, "run")
            subprocess.run(["cmake", "-S", project, "-B", run], check=True, capture_output=True)
            subprocess.run(["ctest", "--test-dir", run, "-j", "4", "--repeat", "until-pass:2",
                            "--output-junit", os.path.join(test, "ctest-junit.xml")], capture_output=True)
            shutil.copy(os.path.join(run, "Testing", "Temporary", "LastTest.log"), os.path.join(test, "ctest-log.txt"))

        code, lines = self.summarise(build)
        self.assertEqual(code, 1)
        self.assertEqual(lines[-1], "tests: 3 passed, 1 failed (0 skipped, 2 passed only on a second run)")
        # Each in the order of the entries, with the last lines of its first run; the entry that
        # failed both runs among the failures only.
        expected = []
        for name, n in [("flaky.shard0", "a"), ("tsan.flaky.shard1", "b")]:
            expected.append(f"passed only on a second run: {name}; its first run ended:")
            expected += [f"    {n} line {i}" for i in range(9, 21)]
        self.assertEqual(lines[:-1], expected + ["failed: broken"])

if __name__ == "__main__":
    unittest.main()
