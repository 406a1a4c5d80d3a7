#!/usr/bin/env bash
# Builds the Debian package of tarvo: build/tarvo_<version>-1_<arch>.deb,
# holding the program, its manual pages, the bash, zsh and fish completion
# and the copyright and changelog. Install it with
#   sudo apt install ./build/tarvo_*.deb
# The set-up step installs what is missing and builds the program in build/
# (a build that has the tests keeps them: nothing is compiled twice).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
source scripts/steps.sh
steps_begin package
step "writing the manual pages and completion scripts" cmake --build build -j"$(nproc)" --target install_files
rm -f build/tarvo_*.deb
step "building the Debian package" bash -c 'cd build && cpack -G DEB'
printf 'Package: %s\n' build/tarvo_*.deb
