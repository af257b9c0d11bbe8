#!/usr/bin/env bash
# The Windows bridge under wine, whose ODBC hands on to the build machine's SQLite driver: the
# UTF-16 side of the bridge writes and reads accented text, numbers and nulls as the Linux one.
# Usage: wine_check.sh Orvane_Pont_Access.exe
set -euo pipefail
exe=$1
port=18765
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
QV_PONT_ODBC="Driver=SQLite3;Database=$work/w.db;" wine "$exe" "Z:${work//\//\\}\\w.db" "$port" >"$work/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 120); do grep -q 'eton' "$work/out.txt" && break; sleep 1; done
token=$(grep -o '[0-9a-f]\{48\}' "$work/out.txt" | head -1)
[ -n "$token" ] || { echo "the bridge did not start:"; cat "$work/out.txt"; exit 1; }
call() { curl -s -H "Authorization: Bearer $1" "${@:2}"; }
body='{"tables":[{"name":"Eleves","cols":[{"n":"Id","t":"T"},{"n":"Nom","t":"T"},{"n":"N","t":"N"}],"rows":[["s1","Aïcha Kouamé",2.5],["s2",null,null]]}]}'
expect() { [ "$1" = "$2" ] || { echo "expected: $2"; echo "got:      $1"; exit 1; }; }
expect "$(call "$token" -H 'Content-Type: application/json' -d "$body" "http://127.0.0.1:$port/api/push")" '{"ok":true,"rows":2,"tables":1}'
expect "$(call "$token" "http://127.0.0.1:$port/api/pull")" \
  '{"ok":true,"tables":[{"cols":["Id","Nom","N"],"name":"Eleves","rows":[["s1","Aïcha Kouamé",2.5],["s2",null,null]]}]}'
expect "$(sqlite3 "$work/w.db" "SELECT Nom FROM Eleves WHERE Id = 's1'")" 'Aïcha Kouamé'
expect "$(call "x$token" -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/api/ping")" '401'
echo "Pont Windows : conforme"
