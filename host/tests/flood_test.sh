#!/usr/bin/env bash
# The real host binary under a flood of connections and of large bodies, on loopback.
# Usage: flood_test.sh path/to/orvane
set -u
BIN=$(readlink -f "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
BASE=http://127.0.0.1:47831
TMP=$(mktemp -d)
SRV_PID=
PROBE_PID=
failed=0
source "$HERE/port_lock.sh"
source "$HERE/host_auth.sh"
source "$HERE/checks.sh"
trap '[ -n "$PROBE_PID" ] && kill "$PROBE_PID" 2>/dev/null; [ -n "$SRV_PID" ] && kill -9 "$SRV_PID" 2>/dev/null; rm -rf "$TMP"; release_port_lock' EXIT

FLOOD_SECONDS=30
IDLE=5000
SLOW=200
HEARTBEAT_LIMIT=0.050    # seconds, for every heartbeat during the flood
RSS_GROWTH_LIMIT=131072  # kB the host may grow while flooded
BODY_RSS_LIMIT=16384     # kB while refusing large bodies

take_port_lock

field() { python3 -c 'import json,sys; v=json.load(sys.stdin); print(json.dumps(eval("v"+sys.argv[1]), ensure_ascii=False))' "$1"; }

# The attacker holds thousands of sockets, the host a share of them.
ulimit -n "$(ulimit -Hn)" 2>/dev/null
[ "$(ulimit -n)" -ge $((IDLE + SLOW + 256)) ] || ulimit -n $((IDLE + SLOW + 256)) 2>/dev/null ||
  { echo "ulimit -n trop bas ($(ulimit -n)) pour $IDLE connexions"; exit 1; }

wait_free || fail "le port 47831 est déjà occupé avant le test"
mkdir -p "$TMP/home" "$TMP/local"
env HOME="$TMP/home" LocalAppData="$TMP/local" QV_HOME="$TMP/cfg" QV_BACKUP_DIR="$TMP/bk" QV_NOBROWSER=1 \
  "$BIN" >"$TMP/host.out" 2>&1 &
SRV_PID=$!
for _ in $(seq 100); do grep -q "serveur sur" "$TMP/host.out" 2>/dev/null && break; sleep 0.1; done
KEY=$(host_key "$TMP/local/Orvane_Nouveau/hote.cle")
[ -n "$KEY" ] || fail "pas de clé de page"

echo "== $IDLE connexions inactives et $SLOW envois lents pendant $FLOOD_SECONDS s"
# Heartbeats on fresh connections, as a page whose kept connection was dropped sends them,
# from the moment every flooding connection is open.
(
  for _ in $(seq 300); do [ -e "$TMP/ready" ] && break; sleep 0.1; done
  end=$((SECONDS + FLOOD_SECONDS))
  while [ "$SECONDS" -lt "$end" ]; do
    curl -s -o /dev/null -m 5 -w '%{http_code} %{time_total}\n' -H 'Host: 127.0.0.1:47831' "$BASE/__ping"
    sleep 0.1
  done
) >"$TMP/beats" &
PROBE_PID=$!
python3 "$HERE/flood.py" connections "$SRV_PID" "$FLOOD_SECONDS" "$IDLE" "$SLOW" "$TMP/ready" >"$TMP/flood.json"
wait "$PROBE_PID"
PROBE_PID=
sort -k2 -g "$TMP/beats" | awk '{ t[NR] = $2 } END { printf "   battements : médiane %s s, 99e centile %s s\n", t[int(NR / 2)], t[int(NR * 0.99)] }'
echo "   $(cat "$TMP/flood.json")"
expect "l'hôte vit" "$(field '["alive"]' <"$TMP/flood.json")" true
expect "toutes les connexions ouvertes" "$(field '["notOpened"]' <"$TMP/flood.json")" 0
# Within 30 s the time-outs close every idle connection and every slow head at least once.
closed=$(field '["closedByHost"]' <"$TMP/flood.json")
[ "$closed" -ge $((IDLE + SLOW)) ] || fail "l'hôte n'a fermé que $closed connexions (au moins $((IDLE + SLOW)))"
growth=$(field '["rssGrowthKb"]' <"$TMP/flood.json")
[ "$growth" -ge 0 ] && [ "$growth" -le "$RSS_GROWTH_LIMIT" ] || fail "mémoire : +$growth ko (au plus $RSS_GROWTH_LIMIT)"
beats=$(wc -l <"$TMP/beats")
[ "$beats" -ge $((FLOOD_SECONDS * 3)) ] || fail "trop peu de battements mesurés ($beats)"
expect "battements sans réponse 204" "$(grep -cv '^204 ' "$TMP/beats")" 0
slowest=$(sort -k2 -g "$TMP/beats" | tail -1 | cut -d' ' -f2)
echo "   $beats battements, le plus lent en $slowest s (le $(grep -n " $slowest\$" "$TMP/beats" | head -1 | cut -d: -f1)e)"
awk -v t="$slowest" -v l="$HEARTBEAT_LIMIT" 'BEGIN { exit !(t <= l) }' || fail "battement en $slowest s (au plus $HEARTBEAT_LIMIT)"
expect "après l'assaut" "$(curl -s -o /dev/null -w '%{http_code}' -H 'Host: 127.0.0.1:47831' "$BASE/__ver")" 200

echo "== un corps de 100 Mo refusé sans être lu"
SIZE=$((100 << 20))
while IFS='|' read -r path want headers; do
  # shellcheck disable=SC2086
  python3 "$HERE/flood.py" bodies "$SRV_PID" "$SIZE" 6 "$path" $headers >"$TMP/bodies.json"
  expect "$path vivant" "$(field '["alive"]' <"$TMP/bodies.json")" true
  expect "$path $headers : réponses" "$(field '["answers"]' <"$TMP/bodies.json" |
    python3 -c 'import json,sys; print("|".join(sorted({a["status"] for a in json.load(sys.stdin)})))')" "$want"
  most=$(field '["answers"]' <"$TMP/bodies.json" | python3 -c 'import json,sys; print(max(a["sent"] for a in json.load(sys.stdin)))')
  # What the host drains after its answer, plus what the two sockets' buffers hold.
  [ "$most" -lt $((SIZE / 4)) ] || fail "$path : $most octets envoyés, l'hôte a lu le corps"
  growth=$(field '["rssGrowthKb"]' <"$TMP/bodies.json")
  [ "$growth" -le "$BODY_RSS_LIMIT" ] || fail "$path : mémoire +$growth ko (au plus $BODY_RSS_LIMIT)"
done <<ROUTES
/__ping|HTTP/1.1 413 Payload Too Large|
/__qv/bk/save|HTTP/1.1 403 Forbidden|X-QV:1
/__qv/bk/config|HTTP/1.1 403 Forbidden|X-QV:1 X-QV-Key:0000
/__qv/bk/save|HTTP/1.1 403 Forbidden|
/__qv/bk/save|HTTP/1.1 403 Forbidden|X-QV:1 Origin:http://localhost:47831
/__qv/bk/config|HTTP/1.1 400 Bad Request|X-QV:1 X-QV-Key:$KEY
ROUTES
expect "sans la clé : message" "$(python3 "$HERE/flood.py" bodies "$SRV_PID" "$SIZE" 1 /__qv/bk/save X-QV:1 |
  field '["answers"][0]["body"]')" '"{\"error\":\"interdit\",\"ok\":false}\n"'

# curl asks leave to send a large body: refused on the head, it sends none of it.
head -c "$SIZE" /dev/zero >"$TMP/big"
got=$(curl -s -o /dev/null -w '%{http_code} %{size_upload}' -H 'Host: 127.0.0.1:47831' -H 'X-QV: 1' \
  --data-binary "@$TMP/big" "$BASE/__qv/bk/save")
expect "curl sans la clé" "$got" "403 0"
expect "le battement après les corps" "$(curl -s -o /dev/null -w '%{http_code}' -H 'Host: 127.0.0.1:47831' "$BASE/__ping")" 204
s=$(curl -s -H 'Host: 127.0.0.1:47831' -H 'X-QV: 1' -H "X-QV-Key: $KEY" "$BASE/__qv/bk/status")
[[ "$s" == *'"ok":true'* ]] || fail "status avec la clé : $s"

kill "$SRV_PID"
wait "$SRV_PID" 2>/dev/null
SRV_PID=

[ "$failed" -eq 0 ] && echo "assauts : tout passe"
[ "$failed" -eq 0 ]
