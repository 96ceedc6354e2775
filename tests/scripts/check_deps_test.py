#!/usr/bin/env python3
"""The package check over a made-up archive: a file whose package the install
script names, pulls in or has in the base system passes; any other fails."""
import importlib.util
import pathlib
import sys
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-deps.py"
spec = importlib.util.spec_from_file_location("check_deps", SCRIPT)
check_deps = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_deps)

# As `apt-cache depends --recurse` prints it: dev-a needs lib-a, one of
# alt-first | alt-second, a provider of the virtual <virt>, and <tool:any>
# (a real package asked for by architecture); lib-a needs libc (in the base).
DEPENDS = """\
dev-a
  Depends: lib-a
 |Depends: alt-first
  Depends: alt-second
  Depends: <virt>
    prov-one
    prov-two
  Depends: <tool:any>
    tool
lib-a
  Depends: libc
alt-first
alt-second
  Depends: lib-second
<virt>
  prov-one
  prov-two
prov-one
  Depends: lib-prov
prov-two
tool
dev-b
 |Depends: base-choice
  Depends: alt-unused
"""

CASES = [
    # (file, owners, brought)
    ("/usr/include/a.h", ["dev-a"], True),  # named
    ("/usr/lib/liba.so.1", ["lib-a"], True),  # pulled in
    ("/usr/lib/libc.so.6", ["libc"], True),  # base system
    ("/usr/include/first.h", ["alt-first"], True),  # first alternative
    ("/usr/include/second.h", ["alt-second"], False),  # an alternative apt does not choose
    ("/usr/lib/libsecond.so", ["lib-second"], False),  # pulled in only by the unchosen one
    ("/usr/lib/libprov.so", ["lib-prov"], True),  # through the first provider
    ("/usr/lib/libprov2.so", ["prov-two"], False),  # a provider not chosen
    ("/usr/bin/tool", ["tool"], True),  # an :any dependency
    ("/usr/include/both.h", ["stray", "dev-a"], True),  # one owner of several is enough
    ("/usr/include/expat.h", ["libexpat1-dev"], False),  # neither named nor pulled in
    ("/usr/local/include/own.h", [], False),  # no package owns it
    ("/usr/include/unused.h", ["alt-unused"], False),  # the base already meets its group
]


class CheckDeps(unittest.TestCase):
    def test_cases(self):
        brought = check_deps.resolve(["dev-a", "dev-b"], ["libc", "base-choice"], check_deps.parse_depends(DEPENDS))
        faults = dict(check_deps.unbrought({path: owners for path, owners, _ in CASES}, brought))
        for path, owners, ok in CASES:
            with self.subTest(path=path):
                self.assertEqual(path not in faults, ok, "owners %s, brought %s" % (owners, sorted(brought)))

    def test_groups_keep_their_alternatives(self):
        graph = check_deps.parse_depends(DEPENDS)
        names = [[name for name, _, _ in group] for group in graph["dev-a"]]
        self.assertEqual(names, [["lib-a"], ["alt-first", "alt-second"], ["virt"], ["tool"]])
        self.assertEqual(graph["dev-a"][2][0][1], ["prov-one", "prov-two"])


if __name__ == "__main__":
    sys.exit(unittest.main())
