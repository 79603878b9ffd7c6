#!/usr/bin/env python3
"""Tests of TBIncludeFloors.py: small trees with their own README.md Layout table, planted in a
temporary folder, and the project's own tree.

  TBIncludeFloorsTests.py [--root DIR]
"""
import argparse
import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(TOOLS, "TBIncludeFloors.py")
ROOT = os.path.dirname(TOOLS)

# The foundation as the project has it: three rows that include each other and the platform.
FOUNDATION_ROWS = [
    ("TB.System.Data", "`TB.System.OS`, `TB.System.IO`, `TB.Platform`"),
    ("TB.System.OS", "`TB.System.Data`, `TB.System.IO`, `TB.Platform`"),
    ("TB.System.IO", "`TB.System.Data`, `TB.System.OS`, `TB.Platform`"),
    ("TB.Platform", "nothing"),
]


def plant(folder, rows, files):
    """A README.md whose Layout table has the rows (folder, may include), and the files
    {path: text}."""
    table = ["## Layout", "", "| folder | what it holds | may include |", "|---|---|---|"]
    table += [f"| `{name}/` | a module | {cell} |" for name, cell in rows]
    with open(os.path.join(folder, "README.md"), "w", encoding="utf-8") as f:
        f.write("# A tree\n\n" + "\n".join(table) + "\n")
    for path, text in files.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(text.encode("utf-8"))


def check(root):
    run = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


class PlantedTrees(unittest.TestCase):
    # (name, rows above the foundation, files, passes, what the output holds: one text or several)
    CASES = [
        ("one way", [("TB.UI.Windows", "`TB.System.OS`"), ("TB.UI.Painted", "`TB.UI.Windows`")],
         {"TB.UI.Painted/Sources/A.cpp": '#include "B.h"\n', "TB.UI.Windows/Interfaces/B.h": ""},
         True, "floors kept"),
        ("two rows in a circle", [("TB.UI.Windows", "`TB.System.OS`, `TB.UI.Painted`"),
                                  ("TB.UI.Painted", "`TB.UI.Windows`")],
         {"TB.UI.Windows/Sources/B.cpp": '#include "A.h"\n', "TB.UI.Painted/Interfaces/A.h": ""},
         False, "runs in a circle: TB.UI.Windows -> TB.UI.Painted -> TB.UI.Windows"),
        ("a circle through the foundation",
         [("TB.System.OS", "`TB.System.Data`, `TB.System.IO`, `TB.Platform`, `TB.Math`"),
          ("TB.Math", "`TB.System.Data`")],
         {"TB.Math/Sources/M.cpp": ""},
         False, "runs in a circle: TB.Math -> TB.System.Data -> TB.System.OS -> TB.Math"),
        ("the foundation's rows include each other", [], {"TB.System.OS/Sources/O.cpp": ""},
         True, "floors kept"),
        ("a circle of three", [("TB.A", "`TB.B`"), ("TB.B", "`TB.C`"), ("TB.C", "`TB.A`")],
         {"TB.A/Sources/A.cpp": ""},
         False, "runs in a circle: TB.A -> TB.B -> TB.C -> TB.A"),
        ("platform from a row that does not name it", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": '#include "TBPlatform.h"\n',
          "TB.Platform/Interfaces/TBPlatform.h": ""},
         False, "TB.UI.Graphics/Sources/G.cpp:1 includes TB.Platform/Interfaces/TBPlatform.h: only the "
                "rows that name TB.Platform include it, and the row of TB.UI.Graphics does not"),
        ("platform from a header of a row that does not name it",
         [("TB.UI.Graphics", "`TB.System.Data`"), ("TB.UI.Windows", "`TB.UI.Graphics`, `TB.Platform`")],
         {"TB.UI.Graphics/Interfaces/G.h": '\n#include "TBPlatCursor.h"\n',
          "TB.Platform/Interfaces/TBPlatCursor.h": ""},
         False, "TB.UI.Graphics/Interfaces/G.h:2 includes TB.Platform/Interfaces/TBPlatCursor.h"),
        ("platform from a row that names it", [("TB.UI.Windows", "`TB.System.OS`, `TB.Platform`")],
         {"TB.UI.Windows/Sources/W.cpp": '#include "TBPlatform.h"\n',
          "TB.Platform/Interfaces/TBPlatform.h": ""},
         True, "floors kept"),
        ("platform from the foundation", [],
         {"TB.System.IO/Sources/H.cpp": '#include "TBPlatform.h"\n',
          "TB.Platform/Interfaces/TBPlatform.h": ""},
         True, "floors kept"),
        ("platform from the tests of a row that does not name it", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Tests/GTests.cpp": '#include "TBPlatform.h"\n',
          "TB.Platform/Interfaces/TBPlatform.h": ""},
         True, "floors kept"),
        # Includes that name no file: refused but for FreeType's macros, in the tests too.
        ("an include through a macro", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": '#define HEADER "TBPlatform.h"\n#include HEADER\n',
          "TB.Platform/Interfaces/TBPlatform.h": ""},
         False, "TB.UI.Graphics/Sources/G.cpp:2 includes HEADER, which names no file"),
        ("an include through a macro in the tests", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Tests/GTests.cpp": "#include TEST_HEADER\n"},
         False, "TB.UI.Graphics/Tests/GTests.cpp:1 includes TEST_HEADER, which names no file"),
        ("the FreeType macros", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": "#include <ft2build.h>\n#include FT_FREETYPE_H\n"
                                          "#include  FT_OUTLINE_H // outlines\n"},
         True, "floors kept"),
        # Lines joined at a backslash, and comments, as the compiler reads them.
        ("includes split by line continuations", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": '\n#include \\\n  "TBPlatform.h"\n#inc\\\nlude <X11/Xlib.h>\n'
                                          '# \\\n include \\\n<curl/curl.h>\n',
          "TB.Platform/Interfaces/TBPlatform.h": ""},
         False, ("TB.UI.Graphics/Sources/G.cpp:2 includes TB.Platform/Interfaces/TBPlatform.h",
                 "TB.UI.Graphics/Sources/G.cpp:4 includes <X11/Xlib.h>",
                 "TB.UI.Graphics/Sources/G.cpp:6 includes <curl/curl.h>", "3 include(s)")),
        ("comments inside and around includes", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": "#include /* the display */ <X11/Xlib.h>\n"
                                          "#/**/include <X11/Xutil.h>\n"
                                          "#include /*\n*/ <X11/Xatom.h>\n#include_next <linux/fs.h>\n"
                                          'char const* open = "/*";\n#import <sys/epoll.h>\n'},
         False, ("G.cpp:1 includes <X11/Xlib.h>", "G.cpp:2 includes <X11/Xutil.h>",
                 "G.cpp:3 includes <X11/Xatom.h>",
                 "G.cpp:5 includes <linux/fs.h>", "G.cpp:7 includes <sys/epoll.h>", "5 include(s)")),
        ("what only looks like an include", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": "// #include <X11/Xlib.h>\n/*\n#include <X11/Xlib.h>\n*/\n"
                                          'auto text = R"x(\n#include <X11/Xlib.h>\n#include NOT_A_MACRO\n)x";\n'
                                          "char quote = '\"'; int n = 1'000'000;\n"
                                          '// a comment that goes on \\\n#include <X11/Xlib.h>\n'
                                          "#included_by_nobody\n"},
         True, "floors kept"),
        # Files of other names: those that a source includes, and every one of a module folder.
        ("an include in an .inl file", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": '#include "G.inl"\n',
          "TB.UI.Graphics/Sources/G.inl": '#include "TBPlatform.h"\n',
          "TB.Platform/Interfaces/TBPlatform.h": ""},
         False, "TB.UI.Graphics/Sources/G.inl:1 includes TB.Platform/Interfaces/TBPlatform.h"),
        ("an .inc file that nothing includes", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/Table.inc": "#include <X11/keysym.h>\n"},
         False, "TB.UI.Graphics/Sources/Table.inc:1 includes <X11/keysym.h>"),
        ("a file of any name that a source includes", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": '#include "Parts/G.part"\n',
          "TB.UI.Graphics/Sources/Parts/G.part": "\n#include LATER\n#include <X11/Xlib.h>\n"},
         False, ("TB.UI.Graphics/Sources/Parts/G.part:2 includes LATER, which names no file",
                 "TB.UI.Graphics/Sources/Parts/G.part:3 includes <X11/Xlib.h>")),
        ("a file of a module folder that nothing includes", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/Keys.table": '#include "TBPlatform.h"\n',
          "TB.Platform/Interfaces/TBPlatform.h": ""},
         False, "TB.UI.Graphics/Sources/Keys.table:1 includes TB.Platform/Interfaces/TBPlatform.h"),
        ("files of other languages and data",
         [("TB.UI.Graphics", "`TB.System.Data`"), ("fuzz", "any module")],
         {"TB.UI.Graphics/Tests/Python/make.py": "# include the table, don't drop it\n",
          "TB.UI.Graphics/Sources/Icon.png": "\x89PNG\0\n#include <X11/Xlib.h>\n",
          "fuzz/corpus/GFuzz/vector": "#include <X11/Xlib.h>\n",
          "TB.UI.Graphics/Sources/G.cpp": "#include <vector>\n"},
         True, "floors kept"),
        # A 0 byte and a byte-order mark in other files than a module's sources (see
        # ReadAsTheCompilerReads for those); an image's 0 byte above marks a file that is no text.
        ("a byte-order mark in a header and in a file of any name that a source includes",
         [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": '#include "Keys.table"\n',
          "TB.UI.Graphics/Sources/Keys.table": '\ufeff#include <X11/keysym.h>\n// \0\n#include <X11/Xlib.h>\n',
          "TB.UI.Graphics/Interfaces/G.h": '\ufeff#include <curl/curl.h>\n'},
         False, ("Keys.table:1 includes <X11/keysym.h>", "Keys.table:3 includes <X11/Xlib.h>",
                 "G.h:1 includes <curl/curl.h>", "3 include(s)")),
        # The platform's system headers, whether in angle brackets or in quotes.
        ("platform headers in quotes", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.UI.Graphics/Sources/G.cpp": '#include "X11/Xlib.h"\n#include "/usr/include/X11//Xutil.h"\n'
                                          '#include "sys/../linux/fs.h"\n#include "sys/epoll.h"\n'
                                          '#include "curl/curl.h"\n'},
         False, ('G.cpp:1 includes "X11/Xlib.h"', 'G.cpp:2 includes "/usr/include/X11//Xutil.h"',
                 'G.cpp:3 includes "sys/../linux/fs.h"', 'G.cpp:4 includes "sys/epoll.h"',
                 'G.cpp:5 includes "curl/curl.h"', "5 include(s)")),
        ("platform headers in quotes where they may stand", [("TB.UI.Graphics", "`TB.System.Data`")],
         {"TB.Platform/Sources/P.cpp": '#include "X11/Xlib.h"\n',
          "TB.UI.Graphics/Tests/GTests.cpp": '#include "X11/Xlib.h"\n',
          "TB.UI.Graphics/Sources/G.cpp": '#include "sys/stat.h"\n#include "xlinux/fs.h"\n'},
         True, "floors kept"),
    ]

    def test_cases(self):
        for name, rows, files, passes, expected in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                # A row of the case stands in for the foundation's row of its name.
                own = dict(rows)
                table = [(n, own.pop(n, cell)) for n, cell in FOUNDATION_ROWS] + list(own.items())
                plant(folder, table, files)
                code, output = check(folder)
                self.assertEqual(code, 0 if passes else 1, output)
                for text in (expected,) if isinstance(expected, str) else expected:
                    self.assertIn(text, output)


class ReadAsTheCompilerReads(unittest.TestCase):
    """A source that the compilers read to its include, which the check must see as they do."""
    # (name, the source, the line of its include of TBPlatform.h)
    SOURCES = [
        ("a 0 byte in a line comment", '// a\0b\n#include "TBPlatform.h"\n', 2),
        ("a 0 byte in a block comment", '/* \0 */ #include "TBPlatform.h"\n', 1),
        ("a 0 byte before the #", '\0#include "TBPlatform.h"\n', 1),
        ("a 0 byte after the #", '#\0include "TBPlatform.h"\n', 1),
        ("0 bytes around the name", '#include\0"TBPlatform.h"\0\n', 1),
        ("a byte-order mark", '\ufeff#include "TBPlatform.h"\n', 1),
        ("a byte-order mark and a 0 byte", '\ufeff// \0\n\n#include "TBPlatform.h"\n', 3),
    ]
    COMPILERS = [c for c in ("g++", "clang++") if shutil.which(c)]

    def plant(self, folder, source):
        plant(folder, FOUNDATION_ROWS + [("TB.UI.Graphics", "`TB.System.Data`")],
              {"TB.UI.Graphics/Sources/G.cpp": source,
               "TB.Platform/Interfaces/TBPlatform.h": "int const fromTheHeader = 1;\n"})

    def test_the_compilers_include_the_header(self):
        self.assertTrue(self.COMPILERS, "neither g++ nor clang++ on PATH")
        for (name, source, _), compiler in itertools.product(self.SOURCES, self.COMPILERS):
            with self.subTest(name, compiler=compiler), tempfile.TemporaryDirectory() as folder:
                self.plant(folder, source)
                run = subprocess.run([compiler, "-E", "-I", os.path.join(folder, "TB.Platform/Interfaces"),
                                      os.path.join(folder, "TB.UI.Graphics/Sources/G.cpp")],
                                     capture_output=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(b"fromTheHeader", run.stdout)

    def test_the_check_sees_the_include(self):
        for name, source, line in self.SOURCES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                self.plant(folder, source)
                code, output = check(folder)
                self.assertEqual(code, 1, output)
                self.assertIn(f"G.cpp:{line} includes TB.Platform/Interfaces/TBPlatform.h", output)
                self.assertIn("1 include(s)", output)


class ProjectTree(unittest.TestCase):
    def test_the_project_keeps_its_floors(self):
        code, output = check(ROOT)
        self.assertEqual(code, 0, output)
        self.assertIn("floors kept", output)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=ROOT)
    args, rest = ap.parse_known_args()
    ROOT = args.root
    unittest.main(argv=[sys.argv[0]] + rest)
