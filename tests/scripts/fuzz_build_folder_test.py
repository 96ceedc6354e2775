#!/usr/bin/env python3
"""The fuzz script's build folder: its default lies in the checkout, a folder
named by ZRX_FUZZ_BUILD is taken as the caller gave it, a relative one from
the folder the caller runs the script in. The script runs in a copy of the
checkout's scripts with a cmake that only notes where it was asked to build."""
import os
import pathlib
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
from fuzz_checkout import make_checkout, write_program  # noqa: E402

FAKE_CMAKE = """#!/usr/bin/env bash
# Notes the folder of a configure (-B), made absolute, and succeeds.
while [ $# -gt 0 ]; do
  if [ "$1" = -B ]; then
    case "$2" in /*) echo "$2" ;; *) echo "$PWD/$2" ;; esac >>"$CMAKE_LOG"
  fi
  shift
done
"""


def build_folders(root, cwd, env_value, mode):
    log = root / "cmake.log"
    env = dict(os.environ, PATH=f"{root / 'bin'}:{os.environ['PATH']}", CMAKE_LOG=str(log))
    env.pop("ZRX_FUZZ_BUILD", None)
    if env_value is not None:
        env["ZRX_FUZZ_BUILD"] = env_value
    log.unlink(missing_ok=True)
    done = subprocess.run(["bash", str(root / "checkout" / "scripts" / "fuzz.sh"), mode, "one"], cwd=cwd, env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"fuzz.sh {mode} failed: {done.stdout}{done.stderr}")
    return log.read_text().split()


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp).resolve()
        checkout = make_checkout(root)
        (checkout / "tests" / "fuzz" / "one.cmake").write_text("zrx_fuzz(one SOURCES one_fuzz.cpp)\n")
        write_program(root / "bin" / "cmake", FAKE_CMAKE)
        elsewhere = root / "elsewhere"
        elsewhere.mkdir()

        cases = [
            # (ZRX_FUZZ_BUILD, mode, expected build folder)
            (None, "--build-only", checkout / "build-fuzz"),
            (None, "--check", checkout / "build-fuzz-check"),
            ("fz", "--build-only", elsewhere / "fz"),
            ("runs/fz", "--build-only", elsewhere / "runs" / "fz"),
            (str(root / "abs"), "--build-only", root / "abs"),
            ("fz-check", "--check", elsewhere / "fz-check"),
        ]
        for env_value, mode, expected in cases:
            folders = build_folders(root, elsewhere, env_value, mode)
            if len(folders) != 1 or pathlib.Path(os.path.normpath(folders[0])) != expected:
                failures.append(f"ZRX_FUZZ_BUILD={env_value} {mode}: built in {folders}, expected {expected}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
