"""The files a test run leaves in a tree, read by tools/test-summary and tools/build-report: the
CTest JUnit files (<tree>/ctest-junit*.xml), each entry's GoogleTest JSON report
(<tree>/test-results/<entry>.json) and the copies of CTest's log of every run of each entry
(<tree>/ctest-log*.txt, its Testing/Temporary/LastTest.log). One CTest run can hold the entries of several trees
(tools/test runs both sanitizer trees at once, its JUnit file in the first), so an entry's report
is looked for in each tree."""
import json
import os


def junit_files(tree):
    """The paths of the tree's CTest JUnit files, in name order (none when the tree is missing)."""
    if not os.path.isdir(tree):
        return []
    return [os.path.join(tree, f) for f in sorted(os.listdir(tree))
            if f.startswith("ctest-junit") and f.endswith(".xml")]


def ctest_logs(tree):
    """The paths of the tree's copies of CTest's log, in name order (none when the tree is missing)."""
    if not os.path.isdir(tree):
        return []
    return [os.path.join(tree, f) for f in sorted(os.listdir(tree))
            if f.startswith("ctest-log") and f.endswith(".txt")]


def runs_of_entries(path):
    """{entry: [the output of each of its runs, in the order they ended]} from a CTest log. CTest
    writes each run's block whole when it ends ("<i>/<n> Test: <name>", the command, "Output:",
    a line of dashes, the output, "<end of output>"), so blocks of a parallel run do not mix."""
    runs = {}
    name = output = None
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    at = 0
    while at < len(lines):
        line = lines[at]
        at += 1
        if output is not None:
            if line == "<end of output>":
                runs.setdefault(name, []).append("\n".join(output))
                name = output = None
            else:
                output.append(line)
            continue
        index, sep, rest = line.partition(" Test: ")
        if sep and "/" in index and index.replace("/", "").isdigit():
            name = rest
        elif line == "Output:" and name is not None:
            output = []
            if at < len(lines) and lines[at].startswith("-----"):
                at += 1
    return runs


def report_of(name, tree, trees):
    """(the tree that holds the entry's report, the report read): the tree of the entry's JUnit
    file first, then the others. (tree, None) when no tree has a readable one."""
    for where in [tree] + [t for t in trees if t != tree]:
        path = os.path.join(where, "test-results", name + ".json")
        if os.path.exists(path):
            try:
                with open(path, encoding="utf-8") as f:
                    return where, json.load(f)
            except (OSError, ValueError):
                return where, None
    return tree, None
