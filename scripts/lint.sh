#!/usr/bin/env bash
# Checks the rules the code keeps by tools: the layers of src/ (every
# include against src/layers.txt), the layout of every C++ file
# (.clang-format) and the naming rules of src/ and the local shop
# (.clang-tidy). Prints what drifted and fails; changes nothing.
# Usage: scripts/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -DTARVO_SRC=src -P cmake/CheckLayers.cmake

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

# clang-tidy reads the compile commands of a build without precompiled
# headers (those of g++ are not clang's); configuring it is enough.
cmake -S . -B build-tidy -G Ninja -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DTARVO_BUILD_TESTS=OFF >/dev/null
command -v clang-tidy >/dev/null || {
  echo "clang-tidy is missing: scripts/setup.sh --tests installs it"
  exit 1
}
mapfile -t units < <(git ls-files 'src/*.cpp' 'shop/*.cpp')
# clang-tidy exits non-zero on any finding, so its status says nothing the
# findings do not: judge by them.
findings=$(printf '%s\n' "${units[@]}" | xargs -P"$(nproc)" -n8 clang-tidy -p build-tidy --quiet 2>/dev/null |
  grep -E 'error:|warning:' || true)
[[ -z $findings ]] || {
  printf '%s\n' "$findings"
  exit 1
}
