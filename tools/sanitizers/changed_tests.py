#!/usr/bin/env python3
"""Prints the test programs of a configured build that a change since BASE can affect.

usage: changed_tests.py ROOT BUILD BASE [HEAD]

One ninja target per line. "ALL" alone means every test program: a change to the top of the
build description, to shared test data or to a file this script cannot place. A folder's
CMakeLists.txt affects what is compiled from that folder and below. A source file affects
the program or library it is compiled into; a header affects every library or program
compiled from its folder. A program is affected when one of its own sources is, or when
it links an affected library (static libraries are listed whole on each link line).
"""
import os
import re
import subprocess
import sys

# Changes that no test program is built from: the fuzz step covers fuzz/, and the rest is
# documentation, benchmarks and CI glue.
IGNORED = re.compile(r"^(README\.md|bench/|fuzz/|\.ci/|\.clang-format$|\.gitignore$|tools/[^/]+\.sh$|tools/sanitizers/suite-base$)")
# Changes that can alter every program: the build description, the sanitizer set-up, shared data.
WHOLE = re.compile(r"^CMakeLists\.txt$|^tests/CMakeLists\.txt$|^cmake/|^CMakePresets\.json$|^tools/sanitizers/|^tests/data/|^tests/common/")


def edges(build_ninja):
    with open(build_ninja, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("build "):
                continue
            head, _, rest = line.rstrip("\n")[6:].partition(": ")
            parts = rest.split(" || ")[0].split(" | ")
            rule_and_inputs = parts[0].split()
            implicit = parts[1].split() if len(parts) > 1 else []
            if rule_and_inputs:
                yield head.split(), rule_and_inputs[0], rule_and_inputs[1:], implicit


def main():
    root, build, base = sys.argv[1:4]
    head = sys.argv[4] if len(sys.argv) > 4 else "HEAD"
    changed = subprocess.run(["git", "-C", root, "diff", "--name-only", base, head], check=True,
                             capture_output=True, text=True).stdout.split()
    changed = [c for c in changed if not IGNORED.search(c)]
    if any(WHOLE.search(c) for c in changed):
        print("ALL")
        return

    object_source = {}  # object -> source path relative to root
    archive_objects = {}  # static library -> objects
    programs = {}  # test program -> (objects, static libraries)
    for outs, rule, inputs, implicit in edges(os.path.join(build, "build.ninja")):
        if rule.startswith(("CXX_COMPILER", "C_COMPILER")) and inputs:
            object_source[outs[0]] = os.path.relpath(inputs[0], root)
        elif rule.startswith(("CXX_STATIC_LIBRARY_LINKER", "C_STATIC_LIBRARY_LINKER")):
            archive_objects[outs[0]] = [i for i in inputs if i.endswith(".o")]
        elif rule.startswith("CXX_EXECUTABLE_LINKER") and re.search(r"^tests/.*_tests$", outs[0]):
            programs[outs[0]] = ([i for i in inputs if i.endswith(".o")], [i for i in implicit if i.endswith(".a")])

    sources = set(object_source.values())
    affected_objects = set()
    for c in changed:
        if c.endswith((".cpp", ".c", ".cc")):
            if c not in sources:
                if os.path.exists(os.path.join(root, c)):
                    print("ALL")  # a compiled file this build does not know
                    return
                continue  # deleted: its folder's CMakeLists changed too
            affected_objects.update(o for o, s in object_source.items() if s == c)
        elif os.path.basename(c) == "CMakeLists.txt":
            folder = os.path.dirname(c) + "/"
            affected_objects.update(o for o, s in object_source.items() if s.startswith(folder))
        elif c.endswith((".h", ".hpp", ".inc")):
            folder = os.path.dirname(c)
            affected_objects.update(o for o, s in object_source.items() if os.path.dirname(s) == folder)
        else:
            print("ALL")
            return

    affected_archives = {a for a, objs in archive_objects.items() if affected_objects.intersection(objs)}
    for program, (objs, archives) in sorted(programs.items()):
        if affected_objects.intersection(objs) or affected_archives.intersection(archives):
            print(program)


if __name__ == "__main__":
    main()
