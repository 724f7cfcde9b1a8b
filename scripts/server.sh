#!/usr/bin/env bash
# Installs what is missing, builds the engine and the game module, and starts a
# dedicated server on the default map (planet) with the game data in data/.
set -euo pipefail
for arg in "$@"; do
  if [[ $arg == -h || $arg == --help ]]; then
    cat <<'TEXT'
usage: scripts/server.sh [ENGINE ARGUMENTS...]

Installs the missing Debian packages that building the server needs (scripts/deps.sh),
builds build/engine and build/game_linux.so, copies data/ into build/run/ and starts
a dedicated server there on the map planet, reading console commands on standard
input ("quit" stops it).  The arguments go to the engine after "+set sv_pure 0", for
example:
  +set net_port 15000      listen on UDP port 15000 (default 14666)
  +set map arena           start the map arena instead of planet
  +set NAME VALUE          set any variable (saved ones are written to config.cfg)
  -safe                    neither read nor save build/run/config.cfg
  -h, --help               print this and do nothing else
No environment variables.
TEXT
    exit 0
  fi
done
cd "$(dirname "$0")/.."
scripts/deps.sh
# A first configuration leaves the tests out: they need the test kit, which the server
# does not.  A build folder that the test command configured keeps its choice.
config=()
[ -f build/CMakeCache.txt ] || config+=(-DHM_TESTS=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${config[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target engine game_linux
# The engine writes its configuration back at shutdown: it runs in a copy of the
# default data, so the checkout stays as it is.  Game data changed in the checkout
# since the last run replace their copies; the files beside them (autoexec.cfg,
# mapcycle.txt) are the operator's to edit once copied, and a newer default in the
# checkout never overwrites them.
mkdir -p build/run
for entry in data/*; do
  if [ -d "$entry" ]; then
    cp -ru "$entry" build/run/
  elif [ ! -e "build/run/${entry##*/}" ]; then
    cp "$entry" build/run/
  fi
done
cd build/run
# The default map, unless the arguments start one ("+set map arena"; the engine reads
# variable names in any case, so "+set MAP arena" starts one too).  A quoted
# "+set 'map arena'" gets no default map either: the engine refuses that start, a name's
# argument with blanks in it, with a line saying so.
map=(+set map planet)
for ((i = 1; i < $#; i++)); do
    if [[ ${!i} == [+-]set ]]; then
        next=$((i + 1))
        read -r name _ <<<"${!next}"
        [[ ${name,,} == map ]] && map=()
    fi
done
# The shipped data are loose files; a pure server would let its clients read media only
# from packs.  A later +set on the command line overrides this.
exec ../engine -dedicated -basedir "$PWD" +set sv_pure 0 "$@" "${map[@]}"
