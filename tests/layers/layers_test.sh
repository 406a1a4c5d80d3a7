#!/usr/bin/env bash
# The check that keeps the layers of src/ (cmake/CheckLayers.cmake), on
# small trees made here: each case is a layer table, the files of a tree
# ("path:include" for a file that includes one header), whether the check
# passes, and a line its output must hold.
# Usage: layers_test.sh PATH-TO-CheckLayers.cmake
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

table=$'common\njson common\napi json common\ntui common\ntui/app tui json\ncmd api tui/app tui json common'
failures=0

# run_case NAME TABLE EXPECT(pass|fail) LINE FILE:INCLUDE...
run_case() {
  local name=$1 layers=$2 expect=$3 wanted=$4
  shift 4
  local tree=$work/$name
  mkdir -p "$tree"
  printf '%s\n' "$layers" >"$tree/layers.txt"
  local entry file included
  for entry in "$@"; do
    file=${entry%%:*}
    included=${entry#*:}
    mkdir -p "$tree/$(dirname "$file")"
    # A comment and a blank line first, so the line number is the file's own.
    printf '// %s\n\n#include "%s"\n#include <string>\n' "$file" "$included" >"$tree/$file"
  done
  local output status=0
  output=$(cmake -DTARVO_SRC="$tree" -P "$check" 2>&1) || status=$?
  local passed=pass
  ((status == 0)) || passed=fail
  if [[ $passed != "$expect" ]] || ! grep -qF -- "$wanted" <<<"$output"; then
    echo "FAIL: $name: expected to $expect with \"$wanted\"; status $status, output:" >&2
    printf '%s\n' "$output" >&2
    failures=$((failures + 1))
  fi
}

run_case downward_includes_pass "$table" pass "" \
  api/client.cpp:json/parse.h json/parse.h:common/error.h cmd/root.cpp:tui/app/model.h main.cpp:cmd/root.h
# A folder the table names but the tree lacks yet is no fault.
run_case absent_folder_passes "$table"$'\nrecords json common' pass "" json/parse.cpp:common/error.h
run_case outside_headers_pass "$table" pass "" common/error.cpp:nlohmann/json.hpp
run_case upward_include_fails "$table" fail \
  "src/api/client.cpp:3: api includes cmd/root.h, but cmd is not among the folders src/layers.txt lets api use" \
  api/client.cpp:cmd/root.h
# A folder may use only what its own lines name, not what those use.
run_case sideways_include_fails "$table" fail \
  "src/tui/app/model.cpp:3: tui/app includes api/cart.h, but api is not among the folders" \
  tui/app/model.cpp:api/cart.h
# A nested folder is a layer of its own: the one around it cannot reach it.
run_case outer_folder_into_nested_fails "$table" fail \
  "src/tui/view.h:3: tui includes tui/app/model.h, but tui/app is not among the folders" \
  tui/view.h:tui/app/model.h
# A later line adds to a folder's uses.
run_case later_line_adds "$table"$'\ntui/app api' pass "" tui/app/model.cpp:api/cart.h
run_case folder_without_a_line_fails "$table" fail \
  "src/extra/thing.cpp: its folder has no line in src/layers.txt" extra/thing.cpp:common/error.h
run_case include_of_a_folder_without_a_line_fails "$table"$'\nextra' fail \
  "src/api/client.cpp:3: api includes store/db.h, but store is not among the folders" \
  api/client.cpp:store/db.h store/db.h:common/error.h extra/x.h:common/error.h
# The table itself: a folder may name only folders above its first line.
run_case upward_use_in_the_table_fails $'common\njson common\ncommon json' fail \
  "layers.txt:3: common may use only folders listed above it, and json is not" common/error.h:json/parse.h
run_case unknown_folder_in_the_table_fails $'common\njson common store' fail \
  "layers.txt:2: json may use only folders listed above it, and store is not" common/error.h:common/x.h

((failures == 0)) || exit 1
echo "every case as expected"
