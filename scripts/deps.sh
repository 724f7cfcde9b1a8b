#!/usr/bin/env bash
# Installs the Debian packages that are missing: by default those that building and
# running the server need; with --tests also those of the tests, the benchmarks and
# the fuzzing.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: scripts/deps.sh [--tests]

Installs the Debian packages that are missing (apt-get, through sudo when not root).
  (no argument)  what building and running build/engine, build/game_linux.so and
                 build/engine_headless needs: g++, cmake, ninja-build, zlib1g-dev
  --tests        those and what the test command needs as well: GoogleTest, Google
                 Benchmark, clang and its sanitizer runtimes (fuzzing), zip, Python
                 with NumPy and scikit-image, OpenVDB and Embree (the benchmarks'
                 references); several hundred megabytes
  -h, --help     prints this and does nothing else
No environment variables.
TEXT
}
pkgs=(g++ cmake ninja-build zlib1g-dev)
case "${1-}" in
  -h|--help) usage; exit 0 ;;
  --tests) pkgs+=(clang libclang-rt-14-dev libgtest-dev libbenchmark-dev zip python3 python3-numpy
                  python3-skimage libopenvdb-dev libembree-dev) ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
