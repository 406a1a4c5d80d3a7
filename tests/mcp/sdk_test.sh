#!/usr/bin/env bash
# The official SDK's client against tarvo mcp (sdk_test.mjs), for CTest.
# Exits 77 (skipped) only when Node.js is missing; a missing SDK is a failure.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v node >/dev/null; then
  echo "skipped: Node.js is not installed (scripts/setup.sh --tests installs it)"
  exit 77
fi
if [[ ! -d node_modules/@modelcontextprotocol/sdk ]]; then
  echo "the SDK is not installed: run 'npm ci' in tests/mcp (scripts/setup.sh --tests does)" >&2
  exit 1
fi
exec node --test sdk_test.mjs sdk_controls_test.mjs journey_test.mjs
