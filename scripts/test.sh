#!/usr/bin/env bash
# Installs what is missing, builds the release configuration (the deliverables and
# benchmarks, warnings as errors) and the sanitizer configuration, and runs every
# test under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
if [ $# -gt 0 ]; then
  case "$1" in -h|--help) status=0 ;; *) status=2 ;; esac
  cat <<'TEXT'
usage: scripts/test.sh

Installs the missing Debian packages of the build and the tests (scripts/deps.sh
--tests), builds build/ (release, with the benchmarks, warnings as errors) and
build-san/ (AddressSanitizer and UndefinedBehaviorSanitizer), fuzzes every target of
tests/fuzz/ for a bounded time (scripts/fuzz.sh, building build-fuzz/ with clang),
runs every unit program of the release build in a random order, then every unit and
end-to-end test of build-san/ through CTest.  Each of these steps runs whatever the
ones before it gave; the run ends with a line naming the steps that failed (or saying
that everything passed) and, last, "steps: N passed, M failed", and with
a non-zero status when any step failed.  A failed installation or build ends the run
at once, with those two lines too.  It takes no arguments; -h or --help prints this
and does nothing else.
Environment:
  FUZZ_SECONDS   seconds each fuzz target runs (default 15)
TEXT
  exit $status
fi
cd "$(dirname "$0")/.."
# Nothing can be tested without the build: a failure here ends the run, and says so last.
trap 'echo "test.sh: FAILED: installing or building (nothing was tested)"; echo "steps: 0 passed, 1 failed"' ERR
scripts/deps.sh --tests
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHM_TESTS=ON -DHM_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHM_SANITIZE=ON >/dev/null
cmake --build build-san -j "$jobs"
trap - ERR
# From here every step runs whatever the ones before it gave, and the run ends with
# what failed: one failing program must not hide how the others went.
failed=()
passed=0
step() {  # step NAME COMMAND...: runs the command, and counts it under NAME
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "test.sh: $name FAILED (status $?)"
    failed+=("$name")
  fi
}
# Every parser of outside input is fuzzed for a bounded time (clang's libFuzzer;
# FUZZ_SECONDS, when set, reaches fuzz.sh, whose default is 15).
step fuzzing scripts/fuzz.sh
# Every unit program twice over with its tests in a random order (the seed is printed;
# --gtest_repeat=2 --gtest_shuffle --gtest_random_seed=SEED repeats those orders): no
# test may depend on what another one, or its own earlier run, left behind.  The
# release build runs them fastest.
units=(common base world server client game game_sv game_cl game_ui)
for unit in "${units[@]}"; do
  seed=$((RANDOM % 99999 + 1))
  echo "test_$unit twice in random orders: --gtest_repeat=2 --gtest_shuffle --gtest_random_seed=$seed"
  step "test_$unit (seed $seed)" "build/test_$unit" --gtest_repeat=2 --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1
done
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step "ctest (build-san)" ctest --test-dir build-san -j "$jobs" --output-on-failure --timeout 600
# The verdict closes the run: what failed, if anything, then the count of steps alone
# on the last line, so that no summary printed above it (a unit program's or CTest's
# "passed") is taken for the whole run's.
if [ ${#failed[@]} -eq 0 ]; then
  echo "test.sh: everything passed: fuzzing, ${#units[@]} unit programs twice over, ctest (build-san)"
else
  list=$(printf '%s; ' "${failed[@]}")
  echo "test.sh: FAILED: ${list%; }"
fi
echo "steps: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
