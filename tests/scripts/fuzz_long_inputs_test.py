#!/usr/bin/env python3
"""The fuzz script's job of long inputs: a target with LONG_INPUTS in its
.cmake gets, besides its job over the working corpus and its seeds, a job of
half the time over a corpus of its own that starts from the seeds and working
inputs of at least that many bytes, with the length control off and the
target told the shortest input to try; a target without it, a campaign
whose longest input is shorter, or one with no seed or working input that
long, runs one job of the whole time. The script
runs in a copy of the checkout's scripts, with a cmake that does nothing and
fuzzers that only note how they were run."""
import json
import os
import pathlib
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
from fuzz_checkout import make_checkout, write_program  # noqa: E402

# Notes its options, the files of each folder it was given and the shortest
# input named in its environment, then ends as a fuzzer that ran clean.
FAKE_FUZZER = """#!/usr/bin/env python3
import json, os, sys
options = [a for a in sys.argv[1:] if a.startswith("-")]
folders = {a: sorted(os.listdir(a)) for a in sys.argv[1:] if not a.startswith("-")}
with open(os.environ["FUZZ_LOG"], "a") as log:
    log.write(json.dumps({"name": os.path.basename(sys.argv[0]), "options": options, "folders": folders,
                          "min_len": os.environ.get("ZRX_FUZZ_MIN_LEN")}) + "\\n")
print("stat::number_of_executed_units: 1")
"""


def write(path, size):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"a" * size)


def campaign(root, *args):
    log = root / "fuzz.log"
    log.unlink(missing_ok=True)
    env = dict(os.environ, PATH=f"{root / 'bin'}:{os.environ['PATH']}", FUZZ_LOG=str(log),
               ZRX_FUZZ_BUILD=str(root / "build"))
    env.pop("ZRX_FUZZ_MIN_LEN", None)
    done = subprocess.run(["bash", str(root / "checkout" / "scripts" / "fuzz.sh"), *args], cwd=root, env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"fuzz.sh {' '.join(args)} failed: {done.stdout}{done.stderr}")
    return [json.loads(line) for line in log.read_text().splitlines()]


def option(run, name):
    values = [o.split("=", 1)[1] for o in run["options"] if o.startswith(f"-{name}=")]
    return values[-1] if values else None


def main():
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append(f"{what}: {got!r}, expected {wanted!r}")

    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp).resolve()
        fuzz = make_checkout(root) / "tests" / "fuzz"
        (fuzz / "long.cmake").write_text("zrx_fuzz(long SOURCES long_fuzz.cpp MAX_LEN 400\n         LONG_INPUTS 100)\n")
        (fuzz / "plain.cmake").write_text("zrx_fuzz(plain SOURCES plain_fuzz.cpp MAX_LEN 400)\n")
        (fuzz / "short.cmake").write_text("zrx_fuzz(short SOURCES short_fuzz.cpp LONG_INPUTS 100)\n")
        for name, size in [("short", 99), ("long", 100), ("longer", 300)]:
            write(fuzz / "corpus" / "long" / name, size)
            write(fuzz / "corpus" / "plain" / name, size)
        write(fuzz / "corpus" / "short" / "short", 99)
        # What earlier campaigns kept.
        write(root / "build" / "fuzz-corpus" / "long" / "found-short", 20)
        write(root / "build" / "fuzz-corpus" / "long" / "found-long", 250)
        write_program(root / "bin" / "cmake", "#!/bin/sh\nexit 0\n")
        for name in ("long", "plain", "short"):
            write_program(root / "build" / "tests" / "fuzz" / f"fuzz_{name}", FAKE_FUZZER)

        corpus = root / "build" / "fuzz-corpus"
        runs = campaign(root, "--time", "61", "long")
        expect("jobs of a target with long inputs", len(runs), 2)
        if len(runs) == 2:
            whole, long = runs
            expect("the first job's time", option(whole, "max_total_time"), "31")
            expect("the first job's folders", list(whole["folders"]), [str(corpus / "long"), "tests/fuzz/corpus/long"])
            expect("the first job's shortest input", whole["min_len"], None)
            expect("the first job's length control", option(whole, "len_control"), None)
            expect("the long job's time", option(long, "max_total_time"), "30")
            expect("the long job's length control", option(long, "len_control"), "0")
            expect("the long job's shortest input", long["min_len"], "100")
            expect("the long job's longest input", option(long, "max_len"), "400")
            folders = list(long["folders"])
            expect("the long job's folders", folders, [str(corpus / "long.long"), str(corpus / "long.long-seeds")])
            if len(folders) == 2:
                expect("the long job's starting inputs", long["folders"][folders[1]], ["found-long", "long", "longer"])
        expect("the starting inputs once the job ended", (corpus / "long.long-seeds").exists(), False)

        runs = campaign(root, "--time", "61", "--fork", "2", "long")
        expect("jobs in fork mode", [option(r, "fork") for r in runs], ["2", "2"])

        runs = campaign(root, "--time", "61", "plain")
        expect("jobs of a target without long inputs", [option(r, "max_total_time") for r in runs], ["61"])
        expect("its shortest input", [r["min_len"] for r in runs], [None])

        runs = campaign(root, "--time", "61", "--max-len", "99", "long")
        expect("jobs of a campaign shorter than the long inputs", [option(r, "max_total_time") for r in runs], ["61"])

        runs = campaign(root, "--time", "61", "short")
        expect("jobs of a target with no input that long", [option(r, "max_total_time") for r in runs], ["61"])
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
