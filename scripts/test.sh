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
end-to-end test of build-san/ through CTest.  Ends with a non-zero status when any
step fails.  It takes no arguments; -h or --help prints this and does nothing else.
Environment:
  FUZZ_SECONDS   seconds each fuzz target runs (default 15)
TEXT
  exit $status
fi
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHM_TESTS=ON -DHM_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHM_SANITIZE=ON >/dev/null
cmake --build build-san -j "$jobs"
# Every parser of outside input is fuzzed for a bounded time (clang's libFuzzer;
# FUZZ_SECONDS, when set, reaches fuzz.sh, whose default is 15).
scripts/fuzz.sh
# Every unit program twice over with its tests in a random order (the seed is printed;
# --gtest_repeat=2 --gtest_shuffle --gtest_random_seed=SEED repeats those orders): no
# test may depend on what another one, or its own earlier run, left behind.  The
# release build runs them fastest.
for unit in common base world server client game game_sv game_cl game_ui; do
  seed=$((RANDOM % 99999 + 1))
  echo "test_$unit twice in random orders: --gtest_repeat=2 --gtest_shuffle --gtest_random_seed=$seed"
  "build/test_$unit" --gtest_repeat=2 --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1
done
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-san -j "$jobs" --output-on-failure --timeout 600
