#!/usr/bin/env python3
"""Checks that every C++ source and header follows the root .clang-format.

  TBFormatCheck.py [--root DIR]

Runs clang-format (or the versioned clang-format-14 that Debian ships beside it) with --dry-run
over every *.h and *.cpp below the root, build folders left out, and exits 1 naming each file
whose layout differs. Exits 2 when no clang-format is installed: ./run setup installs it.
"""
import argparse
import os
import shutil
import subprocess
import sys

SUFFIXES = (".h", ".cpp")
CANDIDATES = ("clang-format", "clang-format-14")
# Files per clang-format call: one call per file would spend most of the time starting it.
BATCH = 64


def find_clang_format():
    for name in CANDIDATES:
        path = shutil.which(name)
        if path:
            return path
    return None


def sources(root):
    found = []
    for folder, dirs, files in os.walk(root):
        # Build trees (build/release, build/asan ...) hold generated and configured copies.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        found.extend(os.path.join(folder, f) for f in sorted(files) if f.endswith(SUFFIXES))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    root = os.path.abspath(parser.parse_args().root)
    tool = find_clang_format()
    if tool is None:
        print("no clang-format on PATH (looked for %s): ./run setup installs it" % ", ".join(CANDIDATES))
        return 2
    files = sources(root)
    differing = set()
    for i in range(0, len(files), BATCH):
        batch = files[i:i + BATCH]
        result = subprocess.run([tool, "--dry-run", "--style=file"] + batch, cwd=root,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            print(result.stderr)
            return 2
        # --dry-run names each differing file in its warnings ("<file>:<line>:<col>: warning: ...").
        differing.update(path for path in batch if path + ":" in result.stderr)
    for path in sorted(differing):
        print("%s: differs from .clang-format (clang-format -i %s)" % (os.path.relpath(path, root),
                                                                      os.path.relpath(path, root)))
    print("%d of %d files follow .clang-format" % (len(files) - len(differing), len(files)))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
