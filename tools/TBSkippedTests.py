#!/usr/bin/env python3
"""Names the tests that skipped themselves (GTEST_SKIP), with their reasons, from the output of
test programs: CTest's log of a run (Testing/Temporary/LastTest.log) or a program's own output.
CTest counts such a test as passed and shows its reason only in its log.

  TBSkippedTests.py LOG...
"""
import re
import sys

RUN = re.compile(r"^\[ RUN      \] (\S+)$")
# gtest's line before the reason: "path:line: Skipped".
SKIPPED_AT = re.compile(r"^.*:\d+: Skipped$")
# The test's own line, with its time; the summary's lines have none.
SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$")


def skipped(lines):
    """[(test, reason)] in the order of the output; the reason "" when none was given."""
    found, reason = [], None
    for line in lines:
        line = line.rstrip("\r\n")
        if RUN.match(line):
            reason = None
        elif SKIPPED_AT.match(line):
            reason = []
        elif SKIPPED.match(line):
            found.append((SKIPPED.match(line).group(1), " ".join(l.strip() for l in reason or () if l.strip())))
            reason = None
        elif reason is not None:
            reason.append(line)
    return found


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    found = []
    for path in sys.argv[1:]:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                found += skipped(f)
        except OSError as error:
            raise SystemExit(f"TBSkippedTests: {error}")
    if not found:
        print("== no test skipped")
        return 0
    print(f"== {len(found)} test{'s' if len(found) != 1 else ''} skipped:")
    for test, reason in found:
        print(f"   {test}: {reason or 'no reason given'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
