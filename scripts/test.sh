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
end-to-end test of build-san/ through CTest.  The fuzzing, each unit program and
CTest run whatever the ones before them gave, and each has a time limit, far above its
time on a loaded machine (fuzzing 1200 s and twice FUZZ_SECONDS for each target, the
unit programs 60 to 300 s each, CTest 2400 s): a step still running then is stopped
(killed after a further 30 s) and fails as one that "ran out of time after S s".  The
whole run, installation and builds included, ends within 85 minutes (below CI's 90):
whatever still runs when that time comes is stopped the same way, even before its own
limit.  The run ends with a line naming the steps that failed (or saying that
everything passed) and, last, "steps: N passed, M failed", and with a non-zero status
when any step failed.  A failed installation or build, or one out of time, ends the
run at once, with those two lines too.  It takes no arguments; -h or --help prints
this and does nothing else.
Environment:
  FUZZ_SECONDS   seconds each fuzz target runs (default 15)
TEXT
  exit $status
fi
cd "$(dirname "$0")/.."
# CI stops the whole run at 90 minutes, with no verdict: every command, the installation
# and the builds included, ends within the run's budget, a little below that, whatever
# its own limit (the limits of the steps below add up to more than the budget, as each
# is far above its normal time, and a normal run takes 17 minutes).
budget=$((85 * 60))
grace=30  # seconds between the stop and the kill of a command that ignores it
within() {  # within LIMIT: LIMIT seconds, or what is left of the budget once the grace is kept, if less (0: none)
  local left=$((budget - SECONDS - grace))
  [ "$left" -ge 0 ] || left=0
  echo $(($1 < left ? $1 : left))
}
ranFor=0  # seconds the last limited command ran
limited() {  # limited NAME LIMIT COMMAND...: runs the command for at most LIMIT seconds, less when the budget ends first
  local name=$1 limit start=$SECONDS status=0
  limit=$(within "$2")
  shift 2
  # The budget spent, it does not start (timeout(1) takes a limit of 0 for none).
  if [ "$limit" -eq 0 ]; then
    ranFor=0
    echo "test.sh: $name not run: the run's $budget s are spent"
    return 124
  fi
  timeout --kill-after="$grace" "$limit" "$@" || status=$?
  ranFor=$((SECONDS - start))
  # 124: stopped at the limit; 137 past it: it ignored the stop and was killed.
  if [ $status -eq 124 ] || { [ $status -eq 137 ] && [ $ranFor -ge "$limit" ]; }; then
    echo "test.sh: $name ran out of time after $ranFor s (limit $limit s)"
    status=124
  fi
  # Returned, not failed here: the failure that ends the run is the caller's, where the trap is.
  return $status
}
bounded() {  # bounded COMMAND...: runs the command within what is left of the budget
  limited "$*" "$budget" "$@" || return  # returned whole: the trap is the caller's
}
# Nothing can be tested without the build: a failure here ends the run, and says so last.
trap 'echo "test.sh: FAILED: installing or building (nothing was tested)"; echo "steps: 0 passed, 1 failed"' ERR
bounded scripts/deps.sh --tests
jobs=$(nproc)
bounded cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHM_TESTS=ON -DHM_BENCH=ON >/dev/null
bounded cmake --build build -j "$jobs"
bounded cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHM_SANITIZE=ON >/dev/null
bounded cmake --build build-san -j "$jobs"
trap - ERR
# From here every step runs whatever the ones before it gave, and the run ends with
# what failed: one failing program must not hide how the others went.
# A step that hangs (a test waiting on something that never comes) must not hold the run
# for ever with no verdict: each has a limit, and one past it is stopped, its whole
# process group (timeout(1) signals the group it leads, so an engine a test started goes
# too), and named in the verdict as out of time.  The limits stay well above a loaded
# machine's time, and each ends within the run's budget.
failed=()
passed=0
step() {  # step NAME LIMIT COMMAND...: limited, and counted under NAME
  local name=$1 status=0
  limited "$@" || status=$?
  if [ $status -eq 0 ]; then
    passed=$((passed + 1))
  elif [ $status -eq 124 ]; then
    failed+=("$name ran out of time after $ranFor s")
  else
    echo "test.sh: $name FAILED (status $status)"
    failed+=("$name")
  fi
}
# Every parser of outside input is fuzzed for a bounded time (clang's libFuzzer;
# FUZZ_SECONDS, when set, reaches fuzz.sh, whose default is 15): the limit covers the
# build of the targets, then each target's time.
fuzz_targets=(tests/fuzz/*.cpp)
step fuzzing $((1200 + 2 * ${#fuzz_targets[@]} * ${FUZZ_SECONDS:-15})) scripts/fuzz.sh
# Every unit program twice over with its tests in a random order (the seed is printed;
# --gtest_repeat=2 --gtest_shuffle --gtest_random_seed=SEED repeats those orders): no
# test may depend on what another one, or its own earlier run, left behind.  The
# release build runs them fastest.
# Limits in seconds, each 8 to 100 times the program's time on this 8-core machine under
# a load of 8 to 13 (base 34 s, server 26 s, world 15 s, client 7 s, the others under 1 s).
declare -A limits=([common]=60 [base]=300 [world]=180 [server]=240 [client]=90 [game]=60 [game_sv]=60 \
  [game_cl]=60 [game_ui]=60)
units=(common base world server client game game_sv game_cl game_ui)
for unit in "${units[@]}"; do
  seed=$((RANDOM % 99999 + 1))
  echo "test_$unit twice in random orders: --gtest_repeat=2 --gtest_shuffle --gtest_random_seed=$seed"
  step "test_$unit (seed $seed)" "${limits[$unit]}" "build/test_$unit" --gtest_repeat=2 --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1
done
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step "ctest (build-san)" 2400 ctest --test-dir build-san -j "$jobs" --output-on-failure --timeout 600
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
