#!/usr/bin/env python3
"""Tests of ./run's parallel runner (in_parallel, taken out of ./run and run by bash on commands
of its own) and of the list of skipped tests at the end of each test stage (TBSkippedTests.py on
the log of a real CTest run of a small gtest program).

  TBRunTests.py
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)


def functions(*names):
    """The definitions of the named functions of ./run."""
    with open(os.path.join(ROOT, "run"), encoding="utf-8") as f:
        text = f.read()
    found = []
    for name in names:
        m = re.search(r"^%s\(\) \{.*?^\}$" % re.escape(name), text, re.M | re.S)
        if not m:
            raise AssertionError(f"./run defines no {name}")
        found.append(m.group(0))
    return "\n".join(found)


# Waits until the runner's output holds a line that matches the pattern; fails when none comes in
# two minutes (the runner prints one each second).
WAIT_FOR = r"""wait_for() {
  local until=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$until" ]; do
    grep -q "$1" "$OUT" && return 0
    sleep 0.1
  done
  echo "no line $1 in:"; cat "$OUT"; return 1
}"""


class InParallel(unittest.TestCase):
    """in_parallel under ./run's shell options. Commands that must run while a progress line is
    printed wait for that line in the runner's output (OUT), so that no test depends on time."""

    def run_in_parallel(self, jobs, commands, after=""):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out")
            script = ("set -euo pipefail\n" + functions("in_parallel", "in_parallel_progress") +
                      f"\n{WAIT_FOR}\nexport -f wait_for\njobs={jobs} progress_seconds=1\n"
                      f'in_parallel "{folder}/logs" "$@"\n{after}')
            with open(out, "w") as f:
                run = subprocess.run(["bash", "-c", script, "bash"] + commands, stdout=f,
                                     stderr=subprocess.STDOUT, env=dict(os.environ, OUT=out),
                                     timeout=300)
            with open(out) as f:
                return run.returncode, f.read()

    def test_progress_while_programs_run(self):
        # (jobs, commands, a line the output must hold)
        cases = [
            # One runs, one waits for it.
            (1, ["slow|wait_for '^   running: slow [0-9]* s; 1 waiting$'", "next|true"],
             "[2/2] next: ok"),
            # Two run, the one started first first (it runs as long or longer); then the second
            # alone, after the first has ended.
            (2, ["first|wait_for '^   running: first [0-9]* s, second [0-9]* s$'",
                 "second|wait_for '^\\[1/2\\] first: ok' && wait_for '^   running: second [0-9]* s$'"],
             "[2/2] second: ok"),
        ]
        for jobs, commands, line in cases:
            with self.subTest(commands[0].split("|")[0]):
                code, output = self.run_in_parallel(jobs, commands, "echo went on")
                self.assertEqual(code, 0, output)
                self.assertIn(line, output)
                self.assertTrue(output.endswith("2 of 2 passed\nwent on\n"), output)

    def test_nothing_to_run(self):
        # As the fuzz stage of a build without fuzz targets.
        self.assertEqual(self.run_in_parallel(2, [], "echo went on"), (0, "0 of 0 passed\nwent on\n"))

    def test_a_failure_fails_the_stage(self):
        code, output = self.run_in_parallel(2, ["bad|echo the reason; exit 3", "good|true"], "echo went on")
        self.assertEqual(code, 1, output)
        self.assertIn("bad: FAILED", output)
        self.assertIn("== bad: FAILED\nthe reason\n", output)
        self.assertTrue(output.endswith("1 of 2 passed\n"), output)


class SkippedTests(unittest.TestCase):
    """The skipped tests of a real CTest run, named with their reasons."""
    PROGRAM = r'''
#include <gtest/gtest.h>
TEST(Tree, Passes) {}
TEST(Tree, UnreadableFolder) { GTEST_SKIP() << "an unprivileged user may not reach /x on this system"; }
TEST(Tree, WithoutReason) { GTEST_SKIP(); }
TEST(Tree, ReasonOfTwoLines) { GTEST_SKIP() << "first line\nsecond line"; }
class Sizes : public testing::TestWithParam<int> {};
TEST_P(Sizes, Big) { if (GetParam() > 1) GTEST_SKIP() << "too big: " << GetParam(); }
INSTANTIATE_TEST_SUITE_P(Of, Sizes, testing::Values(1, 2));
'''
    CMAKE = '''cmake_minimum_required(VERSION 3.16)
project(Skips CXX)
find_package(GTest REQUIRED)
enable_testing()
add_executable(Skips skips.cpp)
target_link_libraries(Skips GTest::gtest_main)
add_test(NAME Tree COMMAND Skips --gtest_filter=Tree.*)
add_test(NAME Sizes COMMAND Skips --gtest_filter=Of/Sizes.*)
add_test(NAME None COMMAND Skips --gtest_filter=Tree.Passes)
'''

    def test_a_ctest_run(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, text in (("skips.cpp", self.PROGRAM), ("CMakeLists.txt", self.CMAKE)):
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
            build = os.path.join(folder, "build")
            for command in (["cmake", "-S", folder, "-B", build, "-G", "Ninja"],
                            ["cmake", "--build", build], ["ctest", "--test-dir", build]):
                run = subprocess.run(command, capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            log = os.path.join(build, "Testing", "Temporary", "LastTest.log")
            run = subprocess.run([sys.executable, os.path.join(TOOLS, "TBSkippedTests.py"), log],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            # CTest runs them in the order they were added.
            self.assertEqual(run.stdout, "== 4 tests skipped:\n"
                             "   Tree.UnreadableFolder: an unprivileged user may not reach /x on this system\n"
                             "   Tree.WithoutReason: no reason given\n"
                             "   Tree.ReasonOfTwoLines: first line second line\n"
                             "   Of/Sizes.Big/1: too big: 2\n")

    def test_none_skipped(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "out.log")
            with open(log, "w") as f:
                f.write("[ RUN      ] Tree.Passes\n[       OK ] Tree.Passes (0 ms)\n")
            run = subprocess.run([sys.executable, os.path.join(TOOLS, "TBSkippedTests.py"), log],
                                 capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stdout), (0, "== no test skipped\n"))


if __name__ == "__main__":
    unittest.main()
