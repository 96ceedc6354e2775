#!/usr/bin/env python3
"""Checks with the compiler of a build folder every translation unit of its
compile database that the build itself did not compile: the compile command
as CMake wrote it, with -fsyntax-only (no code, no object), so that a
construct the compiler lacks fails here though no program needs the file.

Usage: scripts/clang-syntax-check.py BUILD_DIR JOBS TARGET...
The sources the TARGETs are made from (ninja -t inputs) are skipped.
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def main():
    build, jobs, targets = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    built = set()
    if targets:
        out = subprocess.run(["ninja", "-C", build, "-t", "inputs", *targets], check=True, capture_output=True,
                             text=True).stdout
        built = {os.path.realpath(os.path.join(build, line.strip())) for line in out.splitlines()}
    # Sources the build generates before compiling (the moc output a Qt
    # plugin includes) are made first: making them compiles nothing.
    listed = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True, capture_output=True,
                            text=True).stdout
    generated = sorted({line.split(":")[0] for line in listed.splitlines()
                        if line.split(":")[0].endswith("_autogen/mocs_compilation.cpp")
                        and not os.path.isabs(line.split(":")[0])})
    if generated:
        subprocess.run(["ninja", "-C", build, *generated], check=True, capture_output=True, text=True)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    todo = []
    for e in entries:
        source = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if source in built:
            continue
        args = shlex.split(e["command"])
        # Past the compiler cache launcher (cmake -E env ... ccache) to the compiler.
        start = next(i for i, a in enumerate(args) if os.path.basename(a).startswith(("clang", "g++", "c++", "cc")))
        args = args[start:]
        i = args.index("-o")
        del args[i:i + 2]
        args = [a for a in args if a not in ("-MD",)]
        for flag in ("-MT", "-MF"):
            while flag in args:
                j = args.index(flag)
                del args[j:j + 2]
        todo.append((source, args + ["-fsyntax-only"], e["directory"]))

    def check(item):
        source, args, cwd = item
        r = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
        return source, r.returncode, r.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, err in pool.map(check, todo):
            if err:
                sys.stderr.write(err)
            if code != 0:
                failed += 1
                print(f"FAILED: {source}", file=sys.stderr)
    print(f"{len(todo)} further sources checked, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
