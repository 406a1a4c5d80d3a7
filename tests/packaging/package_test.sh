#!/usr/bin/env bash
# Builds the Debian package and checks it without installing it: its
# fields, its file list and lintian's verdict; then, from its files unpacked
# into a scratch directory, the program against the local shop on loopback,
# its manual pages through man, and its completion as each shell loads it.
# Usage: tests/packaging/package_test.sh   (builds in build/, as scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."

problems=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  problems=$((problems + 1))
}
# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  [[ "$2" == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb=build/tarvo_${version}-1_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { fail "no package at $deb"; exit 1; }

work=$(mktemp -d)
shop_pid=
cleanup() {
  [[ -n $shop_pid ]] && kill "$shop_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- fields
field() { dpkg-deb -f "$deb" "$1"; }
expect_eq Package tarvo "$(field Package)"
expect_eq Version "$version-1" "$(field Version)"
expect_eq Section net "$(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description | wc -l) -ge 3 ]] || fail "Description has no long text"
# From dpkg-shlibdeps, and the libraries opened at run time.
depends=$(field Depends | tr ',' '\n' | awk '{ print $1 }')
for package in libc6 libssl3 libutf8proc2 libcurl4 libtinfo6 libjq1; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done

# ------------------------------------------------------------- file list
# Every regular file with its mode and owner; the pages are those the build
# wrote, nothing else is there (the local shop has no place in it).
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort)
expected=$({
  echo "-rwxr-xr-x root/root ./usr/bin/tarvo"
  for f in bash-completion/completions/tarvo zsh/vendor-completions/_tarvo fish/vendor_completions.d/tarvo.fish \
    doc/tarvo/copyright doc/tarvo/changelog.Debian.gz; do
    echo "-rw-r--r-- root/root ./usr/share/$f"
  done
  for page in build/man/*.1.gz; do echo "-rw-r--r-- root/root ./usr/share/man/man1/${page##*/}"; done
} | sort)
[[ $listed == "$expected" ]] || fail "file list differs (< expected, > packaged):
$(diff <(echo "$expected") <(echo "$listed") | grep '^[<>]')"

# --------------------------------------------------------------- lintian
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || fail "lintian reports errors"
sed 's/^/lintian: /' "$work/lintian"

# ------------------------------------------------------- unpacked program
root=$work/root
dpkg-deb -x "$deb" "$root"
tarvo=$root/usr/bin/tarvo
expect_eq "tarvo --version" "$(build/tarvo --version)" "$("$tarvo" --version)"
[[ $("$tarvo" --version) =~ ^tarvo\ version\ $version(\ \([0-9a-f]{7,},\ [0-9]{4}-[0-9]{2}-[0-9]{2}\))?$ ]] ||
  fail "tarvo --version: $("$tarvo" --version)"

build/tarvo-shop --port 0 --quiet >"$work/shop.out" 2>"$work/shop.err" &
shop_pid=$!
for ((i = 0; i < 100; i++)); do
  [[ -s $work/shop.out ]] && break
  sleep 0.1
done
base_url=$(head -n 1 "$work/shop.out")
[[ $base_url == http://127.0.0.1:* ]] || { fail "the local shop did not start: $(cat "$work/shop.err")"; exit 1; }
mkdir -p "$work/home/.tarvo"
printf '{"base_url":"%s","token":""}\n' "$base_url" >"$work/home/.tarvo/config.json"
run() {
  env -i HOME="$work/home" PATH="$root/usr/bin:/usr/bin:/bin" LANG=C.UTF-8 TERM=dumb TARVO_TELEMETRY=0 \
    no_proxy=127.0.0.1 XDG_DATA_DIRS="$root/usr/share" "$@"
}
found=$(run tarvo search drill --json) || fail "tarvo search drill exited $?"
[[ $found == *'"id": "'* ]] || fail "tarvo search drill found nothing: $found"

# ---------------------------------------------------------- manual pages
warnings=$(man --warnings -E UTF-8 -l "$root"/usr/share/man/man1/*.1.gz 2>&1 >/dev/null)
expect_eq "man warnings" "" "$warnings"
# man finds the pages by name in the package's tree.
expect_eq "man -w" "$root/usr/share/man/man1/tarvo-cart-add.1.gz" "$(MANPATH=$root/usr/share/man man -w tarvo-cart-add)"
[[ $(MANPATH=$root/usr/share/man MANWIDTH=100 man tarvo 2>&1) == *"EXIT STATUS"* ]] || fail "man tarvo"

# ------------------------------------------------------------ completion
# bash: an interactive shell set up as Debian's default ~/.bashrc does,
# which loads tarvo's script from its directory on first use, as at a tab.
echo 'source /usr/share/bash-completion/bash_completion' >"$work/home/.bashrc"
complete_in_bash() {
  local line=$1
  run bash -i -c '
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_LINE=$1 COMP_POINT=${#1} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _completion_loader tarvo
    _tarvo tarvo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' bash "$line" </dev/null 2>/dev/null
}
expect_eq "bash: tarvo cart " "add estimate remove update view" "$(complete_in_bash "tarvo cart ")"
expect_eq "bash: tarvo --vers" "--version" "$(complete_in_bash "tarvo --vers")"
# zsh: its default search path holds the vendor directory, and the script
# there autoloads as compinit would load it.
[[ $(zsh -f -c 'print -l $fpath') == *$'\n'/usr/share/zsh/vendor-completions$'\n'* ]] ||
  fail "zsh does not search /usr/share/zsh/vendor-completions"
expect_eq "zsh: #compdef line" "#compdef tarvo" "$(head -n 1 "$root/usr/share/zsh/vendor-completions/_tarvo")"
# fish (reading no configuration but the system's, HOME being empty):
# vendor completions come from each XDG data directory.
expect_eq "fish: tarvo cart v" "view" "$(run fish -c 'complete -C "tarvo cart v"' | cut -f1)"

if ((problems)); then
  echo "$problems problem(s) with $deb" >&2
  exit 1
fi
echo "package checked: $deb"
