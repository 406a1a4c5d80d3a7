#!/usr/bin/env bash
# Installs the Debian packages tarvo needs to build and test, then builds it.
# Usage: scripts/setup.sh [--tests]   (--tests adds what the test suite, the fuzzers and benchmarks use)
# One line per step; the package manager's and compiler's output goes to
# build-logs/setup.log and is shown whole when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

# ccache: rebuilds and fresh clones reuse what was compiled before.
# dpkg-dev (dpkg-shlibdeps) and file: the Debian package of scripts/package.sh. libjq-dev: the jq
# headers for --jq (its runtime, libjq1, comes with it and is opened only when --jq is given).
build_pkgs=(build-essential cmake pkg-config ninja-build libcurl4-openssl-dev nlohmann-json3-dev
  libncurses-dev libutf8proc-dev libssl-dev libsqlite3-dev libcpp-httplib-dev libjq-dev dpkg-dev file ccache)
# jq: bench/decode.sh compares with it; clang and libclang-rt-14-dev (its
# libFuzzer and sanitizer runtimes): scripts/fuzz.sh; clang-format and
# clang-tidy: scripts/lint.sh; man-db, groff-base and lintian check the
# manual pages and the package; python3: bench/shop_abuse.py.
test_pkgs=(libgtest-dev bash-completion zsh fish tmux hyperfine curl time jq clang libclang-rt-14-dev clang-format
  clang-tidy man-db groff-base lintian python3)

want=("${build_pkgs[@]}")
[[ "${1:-}" == "--tests" ]] && want+=("${test_pkgs[@]}")
# Node.js and npm run the agent protocol's official client (tests/mcp):
# Debian's, unless the machine has its own.
if [[ "${1:-}" == "--tests" ]] && ! { command -v node && command -v npm; } >/dev/null; then
  want+=(nodejs npm)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for p in "${want[@]}"; do
  installed "$p" || missing+=("$p")
done

install_packages() {
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

steps_begin setup
if ((${#missing[@]})); then
  step "installing ${#missing[@]} Debian packages" install_packages
fi
generator=()
[[ -f build/CMakeCache.txt ]] || generator=(-G Ninja)  # an existing build keeps its generator
# The demo needs the program and the local shop only; the suite needs
# GoogleTest, which only --tests installs.
if [[ "${1:-}" == "--tests" ]]; then
  tests=ON targets=() what="everything, tests included (about 4 minutes on 2 cores)"
else
  tests=OFF targets=(--target tarvo tarvo-shop) what="tarvo and the local shop (about 2 minutes on 2 cores)"
  # A build that has the tests already keeps them, when GoogleTest is there.
  installed libgtest-dev && grep -q '^TARVO_BUILD_TESTS:BOOL=ON' build/CMakeCache.txt 2>/dev/null && tests=ON
fi
step "configuring the build" cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=$tests
if [[ -x build/tarvo ]]; then
  step "bringing the build up to date" cmake --build build -j"$(nproc)" "${targets[@]}"
else
  step "building $what" cmake --build build -j"$(nproc)" "${targets[@]}"
fi
# npm records what it installed in node_modules/.package-lock.json: newer
# than the lock file, the install is current.
if [[ "${1:-}" == "--tests" && ! tests/mcp/node_modules/.package-lock.json -nt tests/mcp/package-lock.json ]]; then
  step "installing the protocol client's packages (npm ci in tests/mcp)" \
    npm ci --prefix tests/mcp --no-audit --no-fund --loglevel=error
fi
