#!/usr/bin/env bash
# Builds the fuzz targets as libFuzzer programs with Debian's Clang 14 (every
# library instrumented, AddressSanitizer and UndefinedBehaviorSanitizer on) in
# build-fuzz/, and runs a campaign: each target in turn for a while, over a
# working corpus that starts from its seeds. How to read the results:
# docs/fuzzing.md.
#
# Usage: scripts/fuzz.sh [options] [target...]      (targets: all by default)
#   --time SECONDS   per target (default 600; a target with LONG_INPUTS in
#                    its .cmake gives half of it to a job of inputs that long)
#   --fork N         libFuzzer's fork mode: N fuzzing processes (cores) per
#                    target that go on past findings and collect them all
#                    (default: one process, which stops at its first finding)
#   --max-len BYTES  longest input tried (default: the target's MAX_LEN in
#                    tests/fuzz/<name>.cmake, else 16384; never past its
#                    INPUT_LIMIT)
#   --jobs N         parallel compile jobs (default: all processors, nproc)
#   --build-only     build the targets, run nothing
#   --seeds-only     run each target once over its seeds, no fuzzing
#   --check          what CI runs: build every target, check that every other
#                    source file of the project compiles with Clang 14
#                    (scripts/clang-syntax-check.py), fail on any error
# Environment: ZRX_FUZZ_BUILD (build folder, default build-fuzz of the
# checkout; a relative one is taken from the current folder).
set -euo pipefail
# The script works from the checkout's top folder: a relative build folder
# named by the caller is made absolute first, where the caller stands.
if [ -n "${ZRX_FUZZ_BUILD:-}" ] && [ "${ZRX_FUZZ_BUILD#/}" = "$ZRX_FUZZ_BUILD" ]; then
  ZRX_FUZZ_BUILD="$PWD/$ZRX_FUZZ_BUILD"
fi
cd "$(dirname "$0")/.."

time_per_target=600
fork=0
max_len=
mode=fuzz
jobs=$(nproc)
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) time_per_target=${2:?}; shift 2 ;;
    --fork) fork=${2:?}; shift 2 ;;
    --max-len) max_len=${2:?}; shift 2 ;;
    --jobs) jobs=${2:?}; shift 2 ;;
    --build-only) mode=build; shift ;;
    --seeds-only) mode=seeds; shift ;;
    --check) mode=check; shift ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

bash scripts/install-deps.sh --fuzz

if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*.cmake; do targets+=("$(basename "$f" .cmake)"); done
fi
for t in "${targets[@]}"; do
  [ -f "tests/fuzz/$t.cmake" ] || { echo "no fuzz target '$t' (tests/fuzz/$t.cmake)" >&2; exit 2; }
done

# The check only has to show that everything compiles and links, so it
# builds without optimisation (a quarter cheaper) in a folder of its own.
build_dir=${ZRX_FUZZ_BUILD:-build-fuzz}
build_type=RelWithDebInfo
if [ "$mode" = check ]; then
  build_dir=${ZRX_FUZZ_BUILD:-build-fuzz-check}
  build_type=Debug
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -G Ninja -DZRX_FUZZ=ON -DZRX_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=$build_type
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]/#/fuzz_}"
[ "$mode" = build ] && exit 0
if [ "$mode" = check ]; then
  python3 scripts/clang-syntax-check.py "$build_dir" "$jobs" "${targets[@]/#/fuzz_}"
  exit 0
fi

asan_options=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:symbolize=1}
ubsan_options=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS="$asan_options" UBSAN_OPTIONS="$ubsan_options"
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}
# Qt warns once per process without a runtime folder; the runs' output should
# hold only what the targets say.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

# Dictionaries by target: XML, JSON, INI and HTML texts get their tokens.
dict_of() {
  case "$1" in
    xml_config|xml_signer|update_list) echo tests/fuzz/dict/xml.dict ;;
    jcmp_reply) echo tests/fuzz/dict/json.dict ;;
    update_settings|ca_config) echo tests/fuzz/dict/ini.dict ;;
    html_tokenizer|html_page) echo tests/fuzz/dict/html.dict ;;
    *) echo "" ;;
  esac
}

# One fuzzing job of the target $bin with the options in args: run_job
# <log> <seconds> <folders...>. In fork mode libFuzzer keeps only the first
# line of each report in its output: the sanitizers write their reports to
# files of their own, which join the log at the end. Returns the fuzzer's
# status.
run_job() {
  local log=$1 seconds=$2 reports="${1%.log}.report" status=0
  shift 2
  rm -f "$reports".*
  if [ "$fork" -gt 0 ]; then
    export ASAN_OPTIONS="$asan_options:log_path=$reports" UBSAN_OPTIONS="$ubsan_options:log_path=$reports"
  fi
  "$bin" "${args[@]}" -max_total_time="$seconds" "$@" >"$log" 2>&1 || status=$?
  export ASAN_OPTIONS="$asan_options" UBSAN_OPTIONS="$ubsan_options"
  for r in "$reports".*; do
    [ -f "$r" ] || continue
    { echo; echo "== sanitizer report ($r)"; cat "$r"; } >>"$log"
    rm -f "$r"
  done
  return "$status"
}

failed=()
for t in "${targets[@]}"; do
  bin="$build_dir/tests/fuzz/fuzz_$t"
  seeds="tests/fuzz/corpus/$t"
  # The target's own limit per input, when its .cmake sets one.
  limit=$(sed -n 's/.*TIMEOUT \([0-9]*\).*/\1/p' "tests/fuzz/$t.cmake")
  if [ "$mode" = seeds ]; then
    # What libFuzzer writes of a seed (slow-unit-*, crash-*) stays in the
    # build folder, as CTest's seed runs keep it.
    seed_runs="$build_dir/fuzz-seed-runs/$t"
    mkdir -p "$seed_runs"
    echo "== $t: seeds"
    "$bin" -runs=0 -timeout="${limit:-25}" -artifact_prefix="$seed_runs/" "$seeds" || failed+=("$t")
    continue
  fi
  corpus="$build_dir/fuzz-corpus/$t"
  findings="$build_dir/fuzz-findings/$t"
  log="$build_dir/fuzz-logs/$t.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  # The longest input tried: as asked, else the target's own, else 16 KB;
  # never past the longest the target takes (a longer one fails it).
  len=${max_len:-$(sed -n 's/.*MAX_LEN \([0-9]*\).*/\1/p' "tests/fuzz/$t.cmake")}
  len=${len:-16384}
  input_limit=$(sed -n 's/.*INPUT_LIMIT \([0-9]*\).*/\1/p' "tests/fuzz/$t.cmake")
  if [ -n "$input_limit" ] && [ "$len" -gt "$input_limit" ]; then len=$input_limit; fi
  dict=$(dict_of "$t")
  args=(-max_len="$len" -timeout="${limit:-25}" -rss_limit_mb=4096 -artifact_prefix="$findings/" -print_final_stats=1)
  [ -n "$dict" ] && args+=(-dict="$dict")
  [ "$fork" -gt 0 ] && args+=(-fork="$fork" -ignore_crashes=1)
  # A target whose code is reached only by long inputs (its LONG_INPUTS)
  # gives half of its time to a job of its own over inputs that long: the
  # working corpus fills with short inputs, among which the few long ones
  # are rarely mutated (in fork mode hardly ever chosen). That job's corpus
  # (<name>.long) starts from the seeds and working inputs that long, and
  # the target keeps no shorter input of it (ZRX_FUZZ_MIN_LEN).
  long=$(sed -n 's/.*LONG_INPUTS \([0-9]*\).*/\1/p' "tests/fuzz/$t.cmake")
  main_time=$time_per_target
  long_time=0
  if [ -n "$long" ] && [ "$len" -ge "$long" ]; then
    long_corpus="$corpus.long"
    long_seeds="$corpus.long-seeds"
    long_log="$build_dir/fuzz-logs/$t.long.log"
    rm -rf "$long_seeds"
    mkdir -p "$long_corpus" "$long_seeds"
    find "$seeds" "$corpus" -maxdepth 1 -type f -size +$((long - 1))c -exec cp {} "$long_seeds/" \;
    if [ -n "$(find "$long_seeds" "$long_corpus" -type f | head -1)" ]; then
      long_time=$((time_per_target / 2))
      main_time=$((time_per_target - long_time))
    else
      echo "   no seed or working input of $long bytes or more: no job of long inputs"
    fi
  fi
  # Findings of earlier runs stay in the folder until removed; only the new
  # ones count for this run.
  kept=$(ls -A "$findings")
  echo "== $t: ${main_time}s, inputs up to $len bytes (log: $log)"
  # New inputs go into the first folder; the seeds are only read.
  status=0
  run_job "$log" "$main_time" "$corpus" "$seeds" || status=$?
  if [ "$long_time" -gt 0 ]; then
    echo "== $t: ${long_time}s, inputs of $long to $len bytes (log: $long_log)"
    args+=(-len_control=0)
    ZRX_FUZZ_MIN_LEN=$long run_job "$long_log" "$long_time" "$long_corpus" "$long_seeds" || status=$?
    rm -rf "$long_seeds"
  fi
  # Crashes, time-outs and out-of-memory inputs are findings; a slow
  # unit (over 10 s, yet within the limit) is only noted.
  new=()
  slow=0
  for f in $(ls -A "$findings"); do
    grep -qxF "$f" <<<"$kept" && continue
    case "$f" in
      slow-unit-*) slow=$((slow + 1)) ;;
      *) new+=("$f") ;;
    esac
  done
  # The fork mode's reports do not say which input they belong to: each new
  # finding runs again alone, its file named above its report (the first
  # 20: a time-out takes the whole limit again). libFuzzer writes no file of
  # an input named on its command line: these runs add to the log only.
  if [ "$fork" -gt 0 ]; then
    for f in "${new[@]:0:20}"; do
      { echo; echo "== finding $findings/$f, run alone"; } >>"$log"
      "$bin" -timeout="${limit:-25}" -rss_limit_mb=4096 "$findings/$f" >>"$log" 2>&1 || true
    done
    if [ ${#new[@]} -gt 20 ]; then
      { echo; echo "== $((${#new[@]} - 20)) more findings not run again: run the target on each"; } >>"$log"
    fi
  fi
  if [ "$slow" -gt 0 ]; then
    echo "   $slow slow inputs (slow-unit-*, within the limit) in $findings"
  fi
  if [ -n "$kept" ]; then
    echo "   $(wc -l <<<"$kept") files of earlier runs kept in $findings (not counted; remove them once dealt with)"
  fi
  if [ "$status" -eq 0 ] && [ ${#new[@]} -eq 0 ]; then
    grep -E '^(Done|stat::number_of_executed_units|#[0-9]+: cov)' "$log" | tail -1 || true
    if [ "$long_time" -gt 0 ]; then
      echo "   long inputs: $(grep -E '^(Done|stat::number_of_executed_units|#[0-9]+: cov)' "$long_log" | tail -1)"
    fi
  else
    if [ ${#new[@]} -gt 0 ]; then
      echo "   FINDINGS in $findings:"
      printf '     %s\n' "${new[@]}"
    else
      echo "   the fuzzer ended with status $status (see the log)"
    fi
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Targets with findings or failures: ${failed[*]}" >&2
  exit 1
fi
echo "${#targets[@]} targets ran clean."
