#!/bin/sh
# Sets up, builds and runs the game on the sample game.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release
exec ./build/release/morvelin "$@"
