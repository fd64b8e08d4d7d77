#!/bin/sh
# Fails when a source folder includes one above it: each floor of the game
# uses only the floors below it.
set -eu
cd "$(dirname "$0")/.."
floors="platform framework graphics app scenario screens game"
status=0
above="$floors"
for floor in $floors; do
  above="${above#"$floor"}"
  above="${above# }"
  [ -n "$above" ] || break
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($(echo "$above" | tr ' ' '|'))/"
  if grep -rnE "$pattern" "$floor" --include='*.h' --include='*.cpp'; then
    echo "check-floors: $floor/ includes a folder above it (the floors, from the bottom: $floors)" >&2
    status=1
  fi
done
exit "$status"
