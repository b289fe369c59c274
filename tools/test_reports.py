"""The files a test run leaves in a tree, read by tools/test-summary and tools/build-report: the
CTest JUnit files (<tree>/ctest-junit*.xml) and each entry's GoogleTest JSON report
(<tree>/test-results/<entry>.json). One CTest run can hold the entries of several trees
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
