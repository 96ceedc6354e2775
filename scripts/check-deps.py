#!/usr/bin/env python3
"""Checks that scripts/install-deps.sh brings every package a finished build used.

A build on a machine with more installed than a user's can read a header or
link a library whose package the install script never names: it passes here
and fails on a fresh machine. This check lists the system files the build in
BUILD_DIR used (the headers in the compiler's dependency records, the
libraries on the link lines, the pkg-config files and CMake package files
that configuring read), asks dpkg which package owns each, and fails when an
owner is neither named by the install script, nor pulled in by a named
package through its dependencies (recommended packages off, as the install
script installs them), nor part of the base system (priority required).

Usage: scripts/check-deps.py BUILD_DIR [--fuzz]
"""
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBRARY_NAME = re.compile(r"(^lib.*\.(so(\.[0-9.]+)?|a)$)|\.o$")
DEPENDS_LINE = re.compile(r"^ ([ |])(?:Pre)?Depends: (.*)$")


def bare(name):
    """A package name without its <virtual> marks or :arch qualifier."""
    return name.strip("<>").split(":")[0]


def parse_depends(text):
    """Reads `apt-cache depends` output into {package: [group, ...]}.

    A group is the list of alternatives of one dependency; an alternative is
    (name, providers, virtual)."""
    graph = {}
    current = None
    group = []
    for line in text.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = graph.setdefault(bare(line), [])
            group = []
            continue
        match = DEPENDS_LINE.match(line)
        if match and current is not None:
            name = match.group(2).strip()
            group.append((bare(name), [], name.startswith("<")))
            if match.group(1) != "|":  # the last alternative of its group
                current.append(group)
                group = []
            continue
        if line.startswith("    ") and current is not None:
            # A provider of the dependency above (its group may already be closed).
            target = group if group else (current[-1] if current else None)
            if target:
                target[-1][1].append(bare(line.strip()))
    return graph


def resolve(named, base, graph):
    """The packages a no-recommends install of `named` leaves on a base system.

    Single dependencies are taken first; a dependency with alternatives (or on
    a virtual package) is met by what is already there if it can be, else by
    its first alternative (its first provider), as apt chooses."""
    installed = set(base)
    queue = list(named)
    deferred = []
    while queue or deferred:
        while queue:
            package = queue.pop()
            if package in installed:
                continue
            installed.add(package)
            for group in graph.get(package, []):
                name, providers, virtual = group[0]
                if len(group) == 1 and not virtual:
                    queue.append(name)
                else:
                    deferred.append(group)
        if deferred:
            group = deferred.pop(0)
            met = any(n in installed or any(p in installed for p in providers) for n, providers, _ in group)
            if not met:
                name, providers, virtual = group[0]
                queue.append(providers[0] if virtual and providers else name)
    return installed


def unbrought(owners, brought):
    """The files of `owners` ({path: [package, ...]}) that no brought package owns,
    as (path, owners) pairs; a file no package owns is listed with none."""
    return sorted((path, pkgs) for path, pkgs in owners.items() if not any(p in brought for p in pkgs))


# --- what the build used ---------------------------------------------------


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def outside(path, build_dir):
    real = os.path.abspath(path)
    return not (real.startswith(ROOT + os.sep) or real.startswith(build_dir + os.sep))


def compiled_headers(build_dir):
    out = run(["ninja", "-C", build_dir, "-t", "deps"], check=True).stdout
    files = set()
    for line in out.splitlines():
        if line.startswith("    "):
            path = os.path.normpath(os.path.join(build_dir, line.strip()))
            if outside(path, build_dir):
                files.add(path)
    return files


def linked_libraries(build_dir, compiler):
    out = run(["ninja", "-C", build_dir, "-t", "commands"], check=True).stdout
    names, files = set(), set()
    for command in out.splitlines():
        words = shlex.split(command)
        if "-o" not in words or "-c" in words:
            continue
        for word in words:
            items = word.split(",")[1:] if word.startswith("-Wl,") else [word]
            for item in items:
                if item.startswith("-l") and len(item) > 2:
                    names.add(item[2:])
                elif item.startswith("/") and os.path.isfile(item) and outside(item, build_dir):
                    if LIBRARY_NAME.search(os.path.basename(item)):
                        files.add(os.path.normpath(item))
    missing = []
    for name in sorted(names):
        for candidate in ("lib%s.so" % name, "lib%s.a" % name):
            found = run([compiler, "-print-file-name=" + candidate]).stdout.strip()
            if os.path.isabs(found) and os.path.exists(found):
                files.add(os.path.normpath(found))
                break
        else:
            missing.append("-l" + name)
    return files, missing


def configure_files(build_dir):
    """The pkg-config files of the modules configuring asked for (and of the
    modules they require), and the CMake package files it found."""
    cache = open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8", errors="replace").read()
    files = set()
    modules = re.findall(r"^\w+_MODULE_NAME:INTERNAL=(\S+)$", cache, re.M)
    seen = set()
    while modules:
        module = modules.pop()
        if module in seen:
            continue
        seen.add(module)
        path = run(["pkg-config", "--path", module]).stdout.strip()
        if path:
            files.add(os.path.normpath(path))
        for flag in ("--print-requires", "--print-requires-private"):
            for line in run(["pkg-config", flag, module]).stdout.splitlines():
                if line.strip():
                    modules.append(line.split()[0])
    for folder in re.findall(r"^\w+_DIR:PATH=(/\S+)$", cache, re.M):
        if not os.path.isdir(folder) or not outside(folder, build_dir):
            continue
        for name in os.listdir(folder):
            if name.endswith("Config.cmake") or name.endswith("-config.cmake"):
                files.add(os.path.join(folder, name))
    return files


def owners_of(paths):
    """{path: [package, ...]} from dpkg; a path dpkg does not know is tried as
    its real path and across the merged /usr (a package may have installed it
    under /lib)."""
    def ask(candidates):
        found = {}
        candidates = sorted(candidates)
        for i in range(0, len(candidates), 500):
            out = run(["dpkg-query", "--search", "--"] + candidates[i:i + 500]).stdout
            for line in out.splitlines():
                if line.startswith("diversion "):
                    continue
                packages, _, path = line.partition(": ")
                found.setdefault(path, []).extend(bare(p.strip()) for p in packages.split(","))
        return found

    owners = ask(paths)
    retry = {}
    for path in paths:
        if path in owners:
            continue
        for candidate in (path, os.path.realpath(path)):
            for variant in (candidate, candidate[4:] if candidate.startswith("/usr/") else "/usr" + candidate):
                retry.setdefault(variant, path)
    found = ask(list(retry))
    result = {path: list(owners.get(path, [])) for path in paths}
    for variant, path in retry.items():
        result[path].extend(found.get(variant, []))
    return result


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build_dir = os.path.abspath(argv[1])
    listing = ["bash", os.path.join(ROOT, "scripts", "install-deps.sh"), "--list"] + argv[2:]
    named = run(listing, check=True).stdout.split()
    base = []
    status = "${db:Status-Abbrev}\t${Package}\t${Priority}\t${Essential}\n"
    for line in run(["dpkg-query", "-W", "-f", status]).stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 4 and fields[0].startswith("ii") and (fields[2] == "required" or fields[3] == "yes"):
            base.append(fields[1])
    depends = run(
        ["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests", "--no-conflicts", "--no-breaks",
         "--no-replaces", "--no-enhances"] + named, check=True).stdout
    brought = resolve(named, base, parse_depends(depends))

    compiler = os.environ.get("CXX", "c++")
    libraries, missing = linked_libraries(build_dir, compiler)
    used = compiled_headers(build_dir) | libraries | configure_files(build_dir)
    faults = unbrought(owners_of(used), brought)

    for name in missing:
        print("library not found: %s" % name, file=sys.stderr)
    by_package = {}
    for path, packages in faults:
        by_package.setdefault(", ".join(packages) or "(no package)", []).append(path)
    for packages, paths in sorted(by_package.items()):
        print("the build used %d file(s) of %s, which scripts/install-deps.sh does not bring, e.g. %s"
              % (len(paths), packages, paths[0]), file=sys.stderr)
    if faults or missing:
        return 1
    print("check-deps: %d system files used, every one from a package scripts/install-deps.sh brings" % len(used))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
