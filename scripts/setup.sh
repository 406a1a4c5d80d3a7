#!/usr/bin/env bash
# Installs the Debian packages tarvo needs to build and test, then builds it.
# Usage: scripts/setup.sh [--tests]   (--tests adds what the test suite, the fuzzers and benchmarks use)
set -euo pipefail
cd "$(dirname "$0")/.."

build_pkgs=(build-essential cmake pkg-config libcurl4-openssl-dev nlohmann-json3-dev
  libncurses-dev libutf8proc-dev libssl-dev libsqlite3-dev libcpp-httplib-dev)
# jq: bench/decode.sh compares with it; clang and libclang-rt-14-dev (its
# libFuzzer and sanitizer runtimes): scripts/fuzz.sh.
test_pkgs=(libgtest-dev bash-completion zsh fish tmux hyperfine curl time jq clang libclang-rt-14-dev ninja-build)

want=("${build_pkgs[@]}")
[[ "${1:-}" == "--tests" ]] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
