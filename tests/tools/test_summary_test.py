#!/usr/bin/env python3
"""tools/test-summary on made-up trees: CTest JUnit files and GoogleTest JSON reports as the test
command leaves them in build/test and build/tsan."""
import os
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
        self.assertEqual(lines[-1], "tests: 5 passed, 3 failed (1 skipped)")
        self.assertEqual(sorted(lines[:-1]), sorted([
            "failed: A.Three", "failed: drovik_a_tests.shard2",
            "failed: drovik_b_tests.shard0 (the program failed after its tests)"]))

    def test_every_test_passed(self):
        def build(test, tsan):
            junit(os.path.join(test, "ctest-junit.xml"), [("drovik_a_tests.shard0", 1, "run"), ("fuzz.replay", 1, "run")])
            report(os.path.join(test, "test-results", "drovik_a_tests.shard0.json"), {"A": [("One", 0, False)]})

        self.assertEqual(self.summarise(build), (0, ["tests: 2 passed, 0 failed (0 skipped)"]))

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
                                 "tests: 1 passed, 2 failed (0 skipped)"])


if __name__ == "__main__":
    unittest.main()
