#!/usr/bin/env bash
# The real host binary on its fixed port, driven as a user and a second start would drive it.
# Usage: binary_test.sh path/to/orvane
set -u
BIN=$(readlink -f "$1")
BASE=http://127.0.0.1:47831
TMP=$(mktemp -d)
pids=()
passed=0
failed=0
OTHER_ACCOUNT=
source "$(dirname "$0")/port_lock.sh"
source "$(dirname "$0")/host_auth.sh"
source "$(dirname "$0")/checks.sh"
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; [ -n "$OTHER_ACCOUNT" ] && userdel "$OTHER_ACCOUNT" 2>/dev/null
  rm -rf "$TMP"; release_port_lock' EXIT

take_port_lock

ok() { passed=$((passed + 1)); }
# This test also counts what passed.
expect() { # expect DESCRIPTION ACTUAL WANTED
  if [ "$2" == "$3" ]; then ok; else fail "$1 : obtenu «$2», attendu «$3»"; fi
}

wait_up() { for _ in $(seq 100); do curl -s -o /dev/null "$BASE/__ver" -H 'Host: 127.0.0.1:47831' && return 0; sleep 0.1; done; return 1; }
alive() { kill -0 "$1" 2>/dev/null; }

# A user's environment: its own home and LocalAppData.
user_env() { # user_env NAME -> prints env assignments
  mkdir -p "$TMP/$1/home" "$TMP/$1/local"
  echo "HOME=$TMP/$1/home LocalAppData=$TMP/$1/local QV_HOME=$TMP/$1/cfg QV_BACKUP_DIR=$TMP/$1/bk"
}

# A browser that records its arguments, one per line, then ends.
cat >"$TMP/browser.sh" <<'SH'
#!/usr/bin/env bash
printf '%s\n' "$@" >>"$BROWSER_LOG"
echo --- >>"$BROWSER_LOG"
SH
chmod +x "$TMP/browser.sh"

start_server() { # start_server NAME BINARY [extra env...] ; sets SRV_PID
  local name=$1 bin=$2
  shift 2
  env $(user_env "$name") QV_NOBROWSER=1 "$@" "$bin" >"$TMP/$name.out" 2>"$TMP/$name.err" &
  SRV_PID=$!
  pids+=("$SRV_PID")
}

start_window() { # start_window NAME BINARY ; runs a browser-mode start in the foreground
  local name=$1 bin=$2
  env $(user_env "$name") QV_BROWSER="$TMP/browser.sh" BROWSER_LOG="$TMP/$name.browser" \
    timeout 20 "$bin" >"$TMP/$name.wout" 2>"$TMP/$name.werr"
  echo $?
}

status_of() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
H=(-H 'Host: 127.0.0.1:47831')

wait_free || fail "le port 47831 est déjà occupé avant le test"

# A second build: the same host with one byte of its page changed.
OTHER="$TMP/orvane_other"
perl -0777 -pe 's/Chargement/Chargemenx/' "$BIN" >"$OTHER"
chmod +x "$OTHER"

echo "== mode serveur seul et routes"
start_server alice "$BIN"
wait_up || fail "le serveur ne répond pas"
sleep 0.3
expect "sortie standard" "$(cat "$TMP/alice.out")" "serveur sur http://127.0.0.1:47831/"
expect "une seule ligne" "$(wc -l <"$TMP/alice.out")" "1"

while IFS='|' read -r method path hdrs status type; do
  args=("${H[@]}" -X "$method")
  [ -n "$hdrs" ] && args+=(-H "$hdrs")
  got=$(curl -s -o "$TMP/body" -w '%{http_code}|%{content_type}' "${args[@]}" "$BASE$path")
  expect "$method $path $hdrs" "$got" "$status|$type"
done <<'ROUTES'
GET|/||200|text/html; charset=utf-8
GET|/index.html?x=1||200|text/html; charset=utf-8
GET|/manifest.json||200|application/manifest+json
GET|/favicon.ico||200|image/x-icon
GET|/sw.js||200|application/javascript
GET|/__ver||200|text/plain; charset=utf-8
GET|/__ping||204|
GET|/__lan|X-QV: 1|200|application/json
GET|/__lan||403|text/plain; charset=utf-8
GET|/__quit|X-QV: 1|403|text/plain; charset=utf-8
POST|/__quit||403|text/plain; charset=utf-8
POST|/__quit|X-QV: 1|403|text/plain; charset=utf-8
GET|/__nonce|X-QV: 1|200|text/plain; charset=utf-8
POST|/__code|X-QV: 1|403|text/plain; charset=utf-8
POST|/__key|X-QV: 1|403|text/plain; charset=utf-8
GET|/__qv/bk/status||403|text/plain; charset=utf-8
GET|/__qv/bk/status|X-QV: 1|403|application/json; charset=utf-8
GET|/__qv/bk|X-QV: 1|404|text/plain; charset=utf-8
GET|/nope||404|text/plain; charset=utf-8
ROUTES
expect "Origin localhost" "$(status_of "${H[@]}" -H 'X-QV: 1' -H 'Origin: http://localhost:47831' "$BASE/__qv/bk/status")" 403
expect "sans la clé de la page" "$(curl -s "${H[@]}" -H 'X-QV: 1' "$BASE/__qv/bk/status")" '{"error":"interdit","ok":false}'
for p in / /index.html /__ping /__ver /manifest.json; do
  expect "Host localhost $p" "$(curl -s -w '%{http_code}' -H 'Host: localhost:47831' "$BASE$p")" "forbidden
403"
done
expect "icône" "$(curl -s "${H[@]}" "$BASE/favicon.ico" | python3 -c '
import struct, sys
b = sys.stdin.buffer.read()
print(struct.unpack("<HHH", b[:6]), b[6], b[7], b[22:30] == b"\x89PNG\r\n\x1a\n", struct.unpack("<II", b[14:22]) == (len(b) - 22, 22))')" \
  "(0, 1, 1) 32 32 True True"
expect "corps 404" "$(curl -s "${H[@]}" "$BASE/nope")" "404 page not found"
expect "en-têtes 404" "$(curl -s -D - -o /dev/null "${H[@]}" "$BASE/nope" | tr -d '\r' | grep -ciE '^(cache-control: no-store|x-content-type-options: nosniff)$')" 2
page=$(curl -s "${H[@]}" "$BASE/")
[[ "$page" == *"<script>setInterval(function(){fetch('/__ping'"*"</script></body>"* ]] && ok || fail "battement de cœur absent de la page"
ver=$(curl -s "${H[@]}" "$BASE/__ver")
[[ "$ver" =~ ^[0-9a-f]{12}$ ]] && ok || fail "version «$ver»"
expect "lan" "$(curl -s "${H[@]}" -H 'X-QV: 1' "$BASE/__lan" | grep -cE '^\{"ipv4":(null|\[("[0-9.]+",?)+\])\}$')" 1

echo "== requêtes malformées"
for raw in 'BAD\r\n\r\n' 'GET / HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Length: x\r\n\r\n' '\x00\x01\x02'; do
  (exec 3<>/dev/tcp/127.0.0.1/47831 && printf "$raw" >&3 && timeout 2 cat <&3 >/dev/null) 2>/dev/null
done
(exec 3<>/dev/tcp/127.0.0.1/47831 && printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nX: %070000d\r\n\r\n' 0 >&3 && timeout 2 cat <&3 >/dev/null) 2>/dev/null
exec 4<>/dev/tcp/127.0.0.1/47831
printf 'GET / HTTP/1.1\r\nHo' >&4 # a slow client that never finishes
urls=()
for _ in $(seq 10000); do urls+=("$BASE/__ping"); done
curl -s -o /dev/null "${H[@]}" "${urls[@]}"
expect "après 10 000 requêtes" "$(status_of "${H[@]}" "$BASE/__ver")" 200
exec 4>&-
alive "$SRV_PID" && ok || fail "le serveur est tombé"

echo "== une seconde fenêtre du même utilisateur et de la même version"
expect "code de sortie" "$(start_window alice "$BIN")" 0
# The window carries only a one-time code, given by the running host to this second start.
alice_secret="$TMP/alice/local/Orvane_Nouveau/hote.cle"
code=$(head -1 "$TMP/alice.browser" | sed -n 's|^--app=http://127.0.0.1:47831/#qvc=\([0-9a-f]\{32\}\)$|\1|p')
[ -n "$code" ] && ok || fail "code d'ouverture absent : $(head -1 "$TMP/alice.browser")"
expect "fenêtre ouverte avec les six arguments" "$(sed -n 2,7p "$TMP/alice.browser")" "--user-data-dir=$TMP/alice/local/Orvane_Nouveau/profil
--no-first-run
--no-default-browser-check
--window-size=1400,900
--disable-features=Translate
---"
# The window exchanges it once for a key of its own; replayed, the code gives nothing.
got=$(exchange_code "$code")
window_key=${got#*$'\n'}
expect "échange du code par la fenêtre" "$(head -1 <<<"$got")" 200
expect "clé de la fenêtre" "$(status_of "${H[@]}" -H 'X-QV: 1' -H "X-QV-Key: $window_key" "$BASE/__qv/bk/status")" 200
expect "le code rejoué" "$(exchange_code "$code" | head -1)" 403
expect "un code inventé" "$(exchange_code 0123456789abcdef0123456789abcdef | head -1)" 403
[ "$(host_key "$alice_secret")" != "$window_key" ] && ok || fail "deux fenêtres ont la même clé"
grep -q "démarrage Nouveau, serveur propriétaire=false, navigateur=$TMP/browser.sh" "$TMP/alice/local/Orvane_Nouveau/journal.txt" && ok || fail "ligne de démarrage"
expect "profil privé" "$(stat -c %a "$TMP/alice/local/Orvane_Nouveau/profil")" 700
alive "$SRV_PID" && ok || fail "le premier hôte doit rester propriétaire"
expect "même version" "$(curl -s "${H[@]}" "$BASE/__ver")" "$ver"

echo "== un autre utilisateur n'ouvre pas de fenêtre sur cet hôte"
expect "code de sortie" "$(start_window bob "$BIN")" 0
[ ! -e "$TMP/bob.browser" ] && ok || fail "fenêtre ouverte sur l'hôte d'un autre"
grep -q "port 47831" "$TMP/bob.werr" && ok || fail "message du port occupé absent"
alive "$SRV_PID" && ok || fail "l'hôte d'alice doit survivre"

echo "== un autre compte Unix ne peut pas arrêter l'hôte"
if [ "$(id -u)" -eq 0 ]; then
  OTHER_ACCOUNT=qvautre$$
  useradd -M -d /nonexistent -s /usr/sbin/nologin "$OTHER_ACCOUNT" || fail "useradd $OTHER_ACCOUNT"
  # What that account may read: the two builds and a browser that records its arguments.
  chmod 711 "$TMP"
  mkdir -m 755 "$TMP/shared"
  cp "$BIN" "$OTHER" "$TMP/browser.sh" "$TMP/shared/"
  mkdir -p "$TMP/mallory"
  chown "$OTHER_ACCOUNT" "$TMP/mallory"
  as_other() {
    runuser -u "$OTHER_ACCOUNT" -- env HOME="$TMP/mallory" LocalAppData="$TMP/mallory/local" QV_HOME="$TMP/mallory/cfg" \
      QV_BACKUP_DIR="$TMP/mallory/bk" QV_BROWSER="$TMP/shared/browser.sh" BROWSER_LOG="$TMP/mallory/browser" "$@"
  }
  expect "X-QV seul" "$(as_other curl -s -o /dev/null -w '%{http_code}' "${H[@]}" -X POST -H 'X-QV: 1' "$BASE/__quit")" 403
  # A proof under its own secret (it answers a real challenge) is no proof of alice's.
  mkdir -p "$TMP/mallory/local/Orvane_Nouveau" && head -c 32 /dev/urandom | xxd -p -c 64 | tr -d '\n' >"$TMP/mallory/local/Orvane_Nouveau/hote.cle"
  chown -R "$OTHER_ACCOUNT" "$TMP/mallory"
  proof=$(host_proof "$TMP/mallory/local/Orvane_Nouveau/hote.cle" quit)
  expect "preuve d'un autre secret" "$(as_other curl -s -o /dev/null -w '%{http_code}' "${H[@]}" -X POST -H "X-QV-Proof: $proof" "$BASE/__quit")" 403
  expect "demande de code" "$(as_other curl -s -o /dev/null -w '%{http_code}' "${H[@]}" -X POST -H "X-QV-Proof: $proof" "$BASE/__code")" 403
  # Its start of another build tries the replacement: quit, then the end of the port's owner.
  as_other timeout 20 "$TMP/shared/orvane_other" >/dev/null 2>"$TMP/mallory.err"
  sleep 0.3
  alive "$SRV_PID" && ok || fail "un autre compte a arrêté l'hôte"
  expect "toujours la même version" "$(curl -s "${H[@]}" "$BASE/__ver")" "$ver"
  [ ! -e "$TMP/mallory/browser" ] && ok || fail "fenêtre de l'autre compte ouverte sur cet hôte"
  grep -q "port 47831" "$TMP/mallory.err" && ok || fail "message du port occupé absent pour l'autre compte"
  userdel "$OTHER_ACCOUNT" && OTHER_ACCOUNT=
else
  echo "pas root : le test d'un autre compte Unix est sauté"
fi

echo "== arrêt sur demande"
expect "POST /__quit sans preuve" "$(status_of "${H[@]}" -X POST -H 'X-QV: 1' "$BASE/__quit")" 403
alive "$SRV_PID" && ok || fail "arrêté sans preuve"
expect "POST /__quit avec la preuve" "$(host_quit "$alice_secret")" 204
sleep 1
alive "$SRV_PID" && fail "toujours vivant une seconde après /__quit" || ok
wait "$SRV_PID"
expect "code de sortie après /__quit" $? 0

echo "== version stable d'un démarrage à l'autre, autre après un changement de page"
start_server alice "$BIN"
wait_up
expect "même version au redémarrage" "$(curl -s "${H[@]}" "$BASE/__ver")" "$ver"
FIRST=$SRV_PID
env $(user_env alice) QV_BROWSER="$TMP/browser.sh" BROWSER_LOG="$TMP/other.browser" "$OTHER" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do alive "$FIRST" || break; sleep 0.1; done
alive "$FIRST" && fail "l'ancienne version doit s'arrêter" || ok
wait "$FIRST"
expect "code de sortie de l'ancienne version" $? 0
wait_up || fail "l'autre version doit tenir le port"
other_ver=$(curl -s "${H[@]}" "$BASE/__ver")
[[ "$other_ver" =~ ^[0-9a-f]{12}$ && "$other_ver" != "$ver" ]] && ok || fail "version de l'autre build «$other_ver»"
expect "arrêt de l'autre version" "$(host_quit "$alice_secret")" 204
wait_free || fail "port non libéré"

echo "== un programme étranger garde le port"
mkdir -p "$TMP/foreign"
(cd "$TMP/foreign" && exec python3 -m http.server --bind 127.0.0.1 47831 >/dev/null 2>&1) &
PY=$!
pids+=("$PY")
for _ in $(seq 50); do port_free || break; sleep 0.1; done
start_server alice "$BIN"
wait "$SRV_PID"
expect "serveur seul, port pris : code" $? 0
expect "serveur seul, port pris : rien d'écrit" "$(cat "$TMP/alice.out")" ""
expect "fenêtre, port pris : code" "$(start_window carol "$BIN")" 0
[ ! -e "$TMP/carol.browser" ] && ok || fail "fenêtre ouverte sur un programme étranger"
grep -q "port 47831" "$TMP/carol.werr" && ok || fail "message du port occupé absent"
alive "$PY" && ok || fail "le programme étranger a été arrêté"
kill "$PY"
wait_free

echo "== une ancienne version sourde à /__quit est arrêtée"
mkdir -p "$TMP/old"
echo '{"name":"Orvane","short_name":"Orvane"}' >"$TMP/old/manifest.json"
(cd "$TMP/old" && exec python3 -m http.server --bind 127.0.0.1 47831 >/dev/null 2>&1) &
PY=$!
pids+=("$PY")
for _ in $(seq 50); do port_free || break; sleep 0.1; done
env $(user_env alice) QV_BROWSER="$TMP/browser.sh" BROWSER_LOG="$TMP/alice2.browser" QV_TIMEOUT=1 "$BIN" >/dev/null 2>&1 &
NEW=$!
pids+=("$NEW")
for _ in $(seq 100); do alive "$PY" || break; sleep 0.1; done
alive "$PY" && fail "l'ancienne version tient toujours le port" || ok
wait_up && ok || fail "le nouvel hôte n'a pas pris le port"
grep -q "serveur propriétaire=true" "$TMP/alice/local/Orvane_Nouveau/journal.txt" && ok || fail "propriétaire=true absent"
for _ in $(seq 50); do [ -s "$TMP/alice2.browser" ] && break; sleep 0.1; done
code=$(sed -n 's|^--app=http://127.0.0.1:47831/#qvc=\([0-9a-f]\{32\}\)$|\1|p' "$TMP/alice2.browser")
got=$(exchange_code "$code")
expect "le propriétaire échange le code de sa fenêtre" "$(head -1 <<<"$got")" 200
# Seen twice within its life, the code was raced for: the key it gave is withdrawn, and the log says so.
expect "le code rejoué auprès du propriétaire" "$(exchange_code "$code" | head -1)" 403
expect "clé du code disputé" "$(status_of "${H[@]}" -H 'X-QV: 1' -H "X-QV-Key: ${got#*$'\n'}" "$BASE/__qv/bk/status")" 403
grep -q "code d'ouverture de la fenêtre présenté deux fois : refusé" "$TMP/alice/local/Orvane_Nouveau/journal.txt" && ok ||
  fail "le second usage du code n'est pas au journal"
grep -q "le lanceur du navigateur s'est terminé" "$TMP/alice/local/Orvane_Nouveau/journal.txt" && ok || fail "fin du lanceur absente"

echo "== la surveillance arrête l'hôte quand la page se tait"
curl -s -o /dev/null "${H[@]}" "$BASE/__ping"
t0=$(date +%s)
wait "$NEW"
code=$?
elapsed=$(($(date +%s) - t0))
expect "code de sortie après la surveillance" "$code" 0
[ "$elapsed" -ge 1 ] && [ "$elapsed" -le 6 ] && ok || fail "arrêt après $elapsed s au lieu de 2 à 4"
grep -qE "plus de signal de la page depuis [0-9]+ s : arrêt" "$TMP/alice/local/Orvane_Nouveau/journal.txt" && ok || fail "ligne d'arrêt absente"
port_free && ok || fail "port non libéré après l'arrêt"

echo "== le navigateur n'hérite d'aucun socket de l'hôte"
cat >"$TMP/staying.sh" <<'SH'
#!/bin/sh
echo $$ >"$BROWSER_LOG.pid"
ls -l /proc/$$/fd >"$BROWSER_LOG" 2>&1
exec sleep 30
SH
chmod +x "$TMP/staying.sh"
env $(user_env dave) QV_BROWSER="$TMP/staying.sh" BROWSER_LOG="$TMP/dave.fds" QV_TIMEOUT=1 "$BIN" >/dev/null 2>&1 &
DAVE=$!
pids+=("$DAVE")
for _ in $(seq 100); do [ -s "$TMP/dave.fds" ] && break; sleep 0.1; done
pids+=("$(cat "$TMP/dave.fds.pid" 2>/dev/null)")
grep -q "socket:" "$TMP/dave.fds" && fail "le navigateur a hérité d'un socket de l'hôte" || ok
curl -s -o /dev/null "${H[@]}" "$BASE/__ping"
wait "$DAVE"
port_free && ok || fail "le port reste pris par le navigateur après l'arrêt de l'hôte"

echo "== un navigateur qui ne peut pas s'ouvrir (pas d'écran)"
cat >"$TMP/broken.sh" <<'SH'
#!/bin/sh
echo "Missing X server or \$DISPLAY" >&2
exit 1
SH
chmod +x "$TMP/broken.sh"
env $(user_env erin) QV_BROWSER="$TMP/broken.sh" "$BIN" >/dev/null 2>"$TMP/erin.err" &
ERIN=$!
pids+=("$ERIN")
for _ in $(seq 100); do grep -q "Ouvrez cette adresse" "$TMP/erin.err" && break; sleep 0.1; done
grep -qF "Orvane : Le navigateur n'a pas pu ouvrir la fenêtre du logiciel (code de sortie 1)." "$TMP/erin.err" && ok ||
  fail "échec du navigateur non signalé : $(cat "$TMP/erin.err")"
erin_code=$(sed -n 's|^Ouvrez cette adresse dans un navigateur de cet ordinateur : http://127.0.0.1:47831/#qvc=\([0-9a-f]\{32\}\)$|\1|p' "$TMP/erin.err")
[ -n "$erin_code" ] && ok || fail "adresse à ouvrir absente : $(cat "$TMP/erin.err")"
alive "$ERIN" && wait_up && ok || fail "l'hôte doit rester à l'écoute pour l'adresse donnée"
expect "code de l'adresse à ouvrir" "$(exchange_code "$erin_code" | head -1)" 200
expect "arrêt demandé" "$(host_quit "$TMP/erin/local/Orvane_Nouveau/hote.cle")" 204
wait "$ERIN"
wait_free || fail "port non libéré après /__quit"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
