# shellcheck shell=bash disable=SC2034  # the sourcing scripts read these names
# What both benchmark scripts share: where things are built, messages, the
# loopback server's start and the clean-up on every exit path. Sourced, not
# run; the sourcing script sets `set -euo pipefail` first.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build-bench
RESULTS=$BUILD/results
TARVO=$BUILD/tarvo
SERVER=$BUILD/server/tarvo_bench_server
TRUSTED_CA=/usr/local/share/ca-certificates/tarvo-bench-ca-$$.crt

WORK=""
SERVER_PID=""
# Commands the clean-up runs after the server stops and before the work
# folder goes, for whatever a script changed outside that folder.
ON_EXIT=()

say() { printf '== %s\n' "$*" >&2; }
die() { printf 'bench: %s\n' "$*" >&2; exit 1; }

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [[ -n "$SERVER_PID" ]]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  local step
  for step in "${ON_EXIT[@]}"; do "$step"; done
  [[ -n "$WORK" ]] && rm -rf "$WORK"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# build LOG [CMAKE_OPTION...]: the client into build-bench/ and the server
# into build-bench/server/; compiler chatter goes to build-bench/LOG, shown
# only when the build fails. With BENCH_TARVO naming a Release build of this
# tree's tarvo, that one is measured and only the server is built.
build() {
  say "building tarvo and the loopback server"
  mkdir -p "$BUILD"
  local log=$BUILD/$1
  shift
  if [[ -n "${BENCH_TARVO:-}" ]]; then
    [[ -x "$BENCH_TARVO" ]] || die "BENCH_TARVO=$BENCH_TARVO is not a program"
    TARVO=$BENCH_TARVO
  fi
  {
    { [[ -n "${BENCH_TARVO:-}" ]] ||
      { cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF "$@" &&
        cmake --build "$BUILD" -j2 --target tarvo; }; } &&
      cmake -S "$ROOT/bench" -B "$BUILD/server" -DCMAKE_BUILD_TYPE=Release &&
      cmake --build "$BUILD/server" -j2
  } >"$log" 2>&1 || { tail -n 40 "$log" >&2; die "build failed (full log: $log)"; }
}

# start_server ARG...: runs the server with ARGs and waits until it has
# written its ports to $WORK/ports.
start_server() {
  "$SERVER" "$@" >"$WORK/ports" 2>"$WORK/server.log" &
  SERVER_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q '^silent ' "$WORK/ports" 2>/dev/null && return
    kill -0 "$SERVER_PID" 2>/dev/null || die "server exited: $(cat "$WORK/server.log")"
    sleep 0.05
  done
  die "server did not report its ports"
}

port_of() { awk -v s="$1" '$1 == s { print $2 }' "$WORK/ports"; }

# A throw-away CA and a server certificate it signs for 127.0.0.1/localhost.
make_certificates() {
  local curve=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${curve[@]}" -keyout "$WORK/ca.key" -out "$WORK/ca.crt" -days 2 \
    -subj "/CN=tarvo benchmark CA $$" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -new "${curve[@]}" -keyout "$WORK/server.key" -out "$WORK/server.csr" -subj "/CN=localhost" 2>/dev/null
  printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$WORK/server.ext"
  openssl x509 -req -in "$WORK/server.csr" -CA "$WORK/ca.crt" -CAkey "$WORK/ca.key" -CAcreateserial \
    -days 2 -extfile "$WORK/server.ext" -out "$WORK/server.crt" 2>/dev/null
}

# update-ca-certificates rebuilds the bundle without a removed file but keeps
# its links in /etc/ssl/certs when nothing else changed, so those go by hand.
untrust_ca() {
  local link
  link=$(basename "$TRUSTED_CA" .crt).pem
  rm -f "$TRUSTED_CA"
  find /etc/ssl/certs -maxdepth 1 -lname "$link" -delete
  rm -f "/etc/ssl/certs/$link"
  update-ca-certificates >/dev/null 2>&1 || echo "bench: update-ca-certificates failed; run it by hand" >&2
}

trust_ca() {
  ON_EXIT+=(untrust_ca)
  cp "$WORK/ca.crt" "$TRUSTED_CA"
  update-ca-certificates >/dev/null 2>&1
}
