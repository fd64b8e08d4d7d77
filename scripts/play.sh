#!/bin/sh
# Sets up, builds and plays the sample game in a window, from the logo.
# The build generates the game into build/release/sample/ from sample/.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release
exec ./build/release/morvelin --game-dir build/release/sample "$@"
