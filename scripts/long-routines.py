#!/usr/bin/env python3
"""Lists the C++ routines of the tree longer than a number of lines.

A developer's aid for finding routines to split into named steps. A routine
runs from the line of its opening brace's header to its closing brace;
lambdas and local classes count towards the routine that holds them.

Usage: scripts/long-routines.py [--over N] [folder ...]
Prints "lines  file:line  name", longest first (N defaults to 150; the
folders default to the whole repository without build trees).
"""
import argparse
import pathlib
import re

SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
NOT_ROUTINES = re.compile(r"\b(class|struct|union|namespace|enum)\b[^(]*$|^\s*(extern\s+\"C\"\s*)$")
CONTROL = re.compile(r"^\s*(if|for|while|switch|catch|do|else|return)\b")
NAME = re.compile(r"([~A-Za-z_][\w:<>~]*(?:operator\s*[^\s(]+)?)\s*\($")


def strip(text):
    """The text with comments, strings and character literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            j = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def routines(path):
    text = strip(path.read_text(encoding="utf-8", errors="replace"))
    text = re.sub(r"^\s*#.*$", "", text, flags=re.M)
    stack = []  # per open brace: True for a routine's body
    header = []
    start_line = None
    line = 1
    for c in text:
        if c == "\n":
            line += 1
        if c == "{":
            head = "".join(header).strip()
            inside = any(stack)
            is_routine = (not inside and ")" in head and not NOT_ROUTINES.search(head)
                          and not CONTROL.match(head) and not head.rstrip().endswith("="))
            if is_routine:
                before = head[: head.find("(")].rstrip() + "("
                m = NAME.search(re.sub(r"\s+", " ", before))
                name = m.group(1) if m else head[:60]
                start_line = line - head.count("\n")
                stack.append((True, start_line, name))
            else:
                stack.append((False, 0, ""))
            header = []
        elif c == "}":
            if stack:
                routine, first, name = stack.pop()
                if routine:
                    yield name, first, line - first + 1
            header = []
        elif c == ";":
            header = []
        else:
            header.append(c)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--over", type=int, default=150)
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()
    root = pathlib.Path(__file__).resolve().parent.parent
    folders = [pathlib.Path(f) for f in args.folders] or [root]
    found = []
    for folder in folders:
        for path in sorted(folder.rglob("*")):
            rel = path.resolve().relative_to(root)
            if rel.parts and (rel.parts[0].startswith("build") or rel.parts[0] == ".git"):
                continue
            if path.suffix in SUFFIXES and path.is_file():
                for name, first, length in routines(path):
                    if length > args.over:
                        found.append((length, f"{rel.as_posix()}:{first}", name))
    for length, where, name in sorted(found, key=lambda f: (-f[0], f[1])):
        print(f"{length:5d}  {where}  {name}")


if __name__ == "__main__":
    main()
