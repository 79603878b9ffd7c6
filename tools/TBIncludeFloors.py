#!/usr/bin/env python3
"""Checks the floors of the modules: every #include of the sources must point to the module itself
or to one it may include, as the "may include" column of README.md's Layout table lists them.

A module may include the modules of its column and, in turn, whatever those may include. The
table runs one way: a row that reaches itself through the columns is refused, the foundation's
modules aside (they build as one library and include each other). Only a row that names
TB.Platform in its column includes it: the foundation's column does not lend it to the modules
above. A module's Tests/ may include its own module and below (their Tests/ too, TB.Platform
with them, whose backend the tests drive) and the shared test support. bench/, fuzz/ and tools/
stand on top and may include every module. Outside the test programs, only TB.Platform/
includes the X11, libcurl and Linux-only system headers, in angle brackets or in quotes.

The includes are read as the compiler reads them: lines joined at a backslash before the line
break, comments and raw strings left out, a 0 byte as a blank and a byte-order mark at the start
as nothing. Every C or C++ file is read, whatever else it may be called (.inl, .inc ...), and so
is every file one of them includes, whatever its name; an include in them that names no file (one
through a macro) is refused, but for the FreeType macros. The other files of the module folders
are read too, for includes that name a file, but for those that hold a 0 byte (images, data).

  TBIncludeFloors.py [--root DIR] [--matrix]

Exits 1 and names each offending file, line and included file when an include leaves its floors.
"""
import argparse
import os
import re
import sys

# Files of C and C++ by their name; a file of any other name is one when such a file includes it.
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c", ".h", ".hh", ".hpp", ".hxx", ".inl", ".inc", ".ipp",
                   ".tcc", ".def")
# The folders of code inside a module folder.
CODE_FOLDERS = frozenset(("Interfaces", "Sources", "Tests", "Main"))
# The include macros of FreeType (its documented way of naming its headers) and the headers they
# stand for: the only includes that name no file and still pass.
INCLUDE_MACROS = {
    "FT_FREETYPE_H": "freetype/freetype.h",
    "FT_GLYPH_H": "freetype/ftglyph.h",
    "FT_OUTLINE_H": "freetype/ftoutln.h",
    "FT_BITMAP_H": "freetype/ftbitmap.h",
    "FT_SIZES_H": "freetype/ftsizes.h",
    "FT_MODULE_H": "freetype/ftmodapi.h",
    "FT_LCD_FILTER_H": "freetype/ftlcdfil.h",
    "FT_TRUETYPE_TABLES_H": "freetype/tttables.h",
    "FT_SFNT_NAMES_H": "freetype/ftsnames.h",
    "FT_ADVANCES_H": "freetype/ftadvanc.h",
}
# System headers that only the platform layer includes.
PLATFORM_ONLY = ("X11/", "curl/", "linux/", "asm/", "sys/eventfd.h", "sys/epoll.h", "sys/inotify.h",
                 "sys/signalfd.h", "sys/timerfd.h", "sys/prctl.h", "sys/sendfile.h", "sys/fsuid.h",
                 "sys/syscall.h", "sys/sysinfo.h", "sys/vfs.h", "sys/statfs.h", "sys/xattr.h")
PLATFORM = "TB.Platform"
# The modules of the one foundation library, which include each other.
FOUNDATION = frozenset(("TB.System.Data", "TB.System.OS", "TB.System.IO"))
# A column cell that lets a folder include every module.
ANY = "any module"
# A directive that includes a file (GCC's include_next and import do too), and the rest of its line.
DIRECTIVE = re.compile(r"^\s*#\s*(?:include_next|include|import)(?![A-Za-z0-9_])\s*(.*?)\s*$")
NAMED = re.compile(r'^([<"])([^">]+)[">]')
# What may hide an include or make one up: comments, string and character literals (a comment
# mark inside them is none), raw strings (their lines are no directives). A character literal
# begins after no letter or digit but its prefix, so that digit separators (1'000) are not one.
TOKENS = re.compile(r"""
    (?P<block>/\*.*?(?:\*/|\Z))
  | (?P<line>//[^\n]*)
  | (?P<raw>(?<![A-Za-z0-9_])(?:u8|u|U|L)?R"(?P<delim>[^()\\\s"]{0,16})\(.*?(?:\)(?P=delim)"|\Z))
  | (?P<string>"(?:\\.|[^"\\\n])*"?)
  | (?P<char>(?<![A-Za-z0-9_])(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*'?)
""", re.S | re.X)
# Stands in for a line break that a comment or a raw string holds: it ends no line but counts one.
HELD_BREAK = "\x01"
CELL_NAME = re.compile(r"`([^`]+)`")


def read_table(root):
    """Returns {folder: set of folders it may include directly, or None for any}, in README order."""
    path = os.path.join(root, "README.md")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index("## Layout")
    except ValueError:
        sys.exit("README.md: no \"## Layout\" section")
    rows = [l for l in lines[start + 1:] if l.startswith("|")]
    if not rows:
        sys.exit("README.md: the Layout section has no table")
    header = [c.strip() for c in rows[0].strip("|").split("|")]
    if "may include" not in header:
        sys.exit("README.md: the Layout table has no \"may include\" column")
    col = header.index("may include")
    table = {}
    for row in rows[2:]:
        cells = [c.strip() for c in row.strip("|").split("|")]
        folder = CELL_NAME.match(cells[0])
        if not folder:
            sys.exit(f"README.md: Layout row without a folder: {row}")
        name = folder.group(1).rstrip("/")
        cell = cells[col]
        table[name] = None if cell == ANY else {n.rstrip("/") for n in CELL_NAME.findall(cell)}
    for name, below in table.items():
        for b in below or ():
            if b not in table:
                sys.exit(f"README.md: {name} may include {b}, which has no row of its own")
    circle = find_circle(table)
    if circle:
        sys.exit("README.md: the Layout table runs in a circle: " + " -> ".join(circle))
    return table


def find_circle(table):
    """The rows of a way through the columns that leads from a row back to it, or None when the
    table runs one way. A way among the foundation's rows alone is no circle."""
    for start in table:
        if start in FOUNDATION:
            continue
        # Breadth first: the shortest way back is the one named.
        came_from, todo = {start: None}, [start]
        while todo:
            row = todo.pop(0)
            for b in sorted(table[row] or ()):
                if b == start and row != start:
                    way = [row]
                    while came_from[way[-1]] is not None:
                        way.append(came_from[way[-1]])
                    return way[::-1] + [start]
                if b not in came_from:
                    came_from[b] = row
                    todo.append(b)
    return None


def closure(table, name):
    seen, todo = set(), [name]
    while todo:
        for b in table[todo.pop()] or ():
            if b not in seen:
                seen.add(b)
                todo.append(b)
    seen.discard(name)
    return seen


def all_files(root):
    for d, subdirs, files in os.walk(root):
        rel = os.path.relpath(d, root)
        if rel == ".":
            # Hidden folders and build folders (a CMake cache in them) hold no sources of ours.
            subdirs[:] = [s for s in subdirs if not s.startswith(".") and s != "build"
                          and not os.path.exists(os.path.join(d, s, "CMakeCache.txt"))]
        subdirs.sort()
        for f in sorted(files):
            yield os.path.normpath(os.path.join(rel, f))


def directives(text):
    """The include directives of a text as [(line number, the rest of the directive)], the line
    being the one the directive begins on."""
    # Lines that end in a backslash go on in the next one, before anything else is read. A 0 byte
    # is a blank to the compiler (it warns outside comments, and "#\0include" still includes).
    physical = text.replace("\0", " ").replace("\r\n", "\n").split("\n")
    starts, logical, pending = [], [], None
    for number, line in enumerate(physical, 1):
        if pending is None:
            starts.append(number)
            pending = ""
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        logical.append(pending + line)
        pending = None
    if pending is not None:
        logical.append(pending)

    def plain(m):
        kind = m.lastgroup
        if kind == "block":
            return " " + HELD_BREAK * m.group(0).count("\n")
        if kind == "line":
            return ""
        if kind == "raw":
            return '""' + HELD_BREAK * m.group(0).count("\n")
        return m.group(0)

    found, index = [], 0
    for line in TOKENS.sub(plain, "\n".join(logical)).split("\n"):
        m = DIRECTIVE.match(line.replace(HELD_BREAK, " "))
        if m:
            found.append((starts[index], m.group(1)))
        index += 1 + line.count(HELD_BREAK)
    return found


def platform_only(name):
    """Whether a header that is no file of ours is one that only the platform layer includes,
    however its path is written ("X11/Xlib.h", "/usr/include/X11//Xlib.h")."""
    path = "/" + os.path.normpath(name.strip())
    return any(("/" + p) in path if p.endswith("/") else path.endswith("/" + p) for p in PLATFORM_ONLY)


def read_text(path, source):
    """The file's text as the compiler reads it, without the byte-order mark it may begin with.
    None for a file of other text or data that holds a 0 byte (an image): a C or C++ file
    (source) is read whatever bytes it holds, as the compiler reads it."""
    with open(path, "rb") as f:
        data = f.read()
    if b"\0" in data and not source:
        return None
    return data.decode("utf-8-sig", errors="replace")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("--matrix", action="store_true", help="print the include arrows and their counts")
    args = ap.parse_args()
    root = args.root
    table = read_table(root)
    # Longest folder first, so that a module inside another's folder owns its files.
    folders = sorted(table, key=len, reverse=True)

    def owner(path):
        for f in folders:
            if path.startswith(f + "/"):
                return f
        return None

    def is_test(path, folder):
        return path[len(folder) + 1:].startswith("Tests/")

    everything = list(all_files(root))
    # The files read: every file of the module folders, and the C and C++ files outside them
    # (which have no row: said below).
    files = [p for p in everything if owner(p) is not None or p.endswith(SOURCE_SUFFIXES)]
    # An include finds by its name the C and C++ files and the files of other names in the
    # folders of code (the names of the C++ library's headers are those of no such file); any
    # other file by its path from the includer.
    by_name = {}
    for p in files:
        named = "." in os.path.basename(p) and CODE_FOLDERS & set(p.split("/")[:-1])
        if p.endswith(SOURCE_SUFFIXES) or named:
            by_name.setdefault(os.path.basename(p), []).append(p)
    on_disk = set(everything)

    def resolve(path, name):
        here = os.path.normpath(os.path.join(os.path.dirname(path), name))
        if here in on_disk:
            return here
        found = [c for c in by_name.get(os.path.basename(name), ()) if c == name or c.endswith("/" + name)]
        if len(found) > 1:
            # The same name twice (a real class and its test stand-in): the one beside the
            # includer, else the one of its own folder, else the public one.
            mine = owner(path)
            found = ([c for c in found if os.path.dirname(c) == os.path.dirname(path)]
                     or [c for c in found if owner(c) == mine]
                     or [c for c in found if "/Interfaces/" in c] or found)
        return found[0] if found else None

    # Each file's includes as [(line, "<" or '"' or None, the name or the unread rest)]. The C and
    # C++ files, and every file one of them includes, must name a file in each.
    parsed = {}

    def includes_of(path):
        if path not in parsed:
            # The C and C++ files are all read before the others (the loop below), each one
            # marked as such before its includes are read.
            text = read_text(os.path.join(root, path), path in sources)
            found = []
            for number, rest in directives(text) if text is not None else ():
                m = NAMED.match(rest)
                if m:
                    found.append((number, m.group(1), m.group(2)))
                elif rest in INCLUDE_MACROS:
                    found.append((number, "<", INCLUDE_MACROS[rest]))
                else:
                    found.append((number, None, rest))
            parsed[path] = found
        return parsed[path]

    todo = [p for p in files if p.endswith(SOURCE_SUFFIXES)]
    sources = set(todo)
    while todo:
        path = todo.pop()
        for _, form, name in includes_of(path):
            target = resolve(path, name) if form else None
            if target is not None and target not in sources:
                sources.add(target)
                todo.append(target)
    checked = sorted(sources | set(files))

    # The folders a test program of each folder may include: itself and what it stands on, for
    # every module inside its folder, with their tests.
    def allowed_for_tests(folder):
        inside = [f for f in table if f == folder or f.startswith(folder + "/")]
        out = set()
        for f in inside:
            out |= {f} | closure(table, f)
        return out

    support = [f for f in table if f.endswith("/Tests/Support")]
    errors, arrows, unowned = [], {}, set()
    for path in checked:
        folder = owner(path)
        if folder is None:
            unowned.add(path)
            continue
        below = table[folder]
        test = is_test(path, folder)
        if below is None:
            allowed = None
        elif test:
            allowed = allowed_for_tests(folder) | set(support)
        else:
            allowed = {folder} | closure(table, folder)
            if folder != PLATFORM and PLATFORM not in below:
                allowed.discard(PLATFORM)
        for number, form, name in includes_of(path):
            where = f"{path}:{number}"
            if form is None:
                if path in sources:
                    errors.append(f"{where} includes {name}, which names no file: only the "
                                  f"FreeType macros ({', '.join(sorted(INCLUDE_MACROS))}) may stand "
                                  "for a header's name")
                continue
            target = resolve(path, name)
            if target is None:
                if platform_only(name) and not test \
                        and "/Tests/" not in folder + "/" and below is not None \
                        and folder != PLATFORM:
                    shown = f"<{name}>" if form == "<" else f'"{name}"'
                    errors.append(f"{where} includes {shown}: only {PLATFORM}/ includes "
                                  "X11, libcurl and Linux-only headers")
                continue
            to = owner(target)
            if to is None:
                continue
            src = folder + ("/Tests" if test else "")
            dst = to + ("/Tests" if is_test(target, to) else "")
            arrows[(src, dst)] = arrows.get((src, dst), 0) + 1
            if allowed is not None and to == PLATFORM and to not in allowed:
                errors.append(f"{where} includes {target}: only the rows that name {PLATFORM} "
                              f"include it, and the row of {folder} does not")
            elif allowed is not None and to not in allowed:
                errors.append(f"{where} includes {target}: {src} may include "
                              f"{', '.join(sorted(allowed)) or 'nothing'}, not {to}")
    for path in sorted(unowned):
        errors.append(f"{path}: its folder has no row in README.md's Layout table")
    if args.matrix:
        for (src, dst), n in sorted(arrows.items()):
            if src != dst:
                print(f"{src:40} -> {dst:40} {n}")
    if errors:
        print("\n".join(errors))
        print(f"{len(errors)} include(s) outside the floors of README.md's Layout table")
        return 1
    print(f"floors kept: {len(checked)} files, {sum(arrows.values())} includes between the project's files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
