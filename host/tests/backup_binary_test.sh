#!/usr/bin/env bash
# The backup interface of the real host binary, over HTTP on its fixed port.
# Usage: backup_binary_test.sh path/to/orvane
set -u
BIN=$(readlink -f "$1")
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BASE=http://127.0.0.1:47831
TMP=$(mktemp -d)
SRV_PID=
failed=0
source "$(dirname "$0")/port_lock.sh"
source "$(dirname "$0")/host_auth.sh"
source "$(dirname "$0")/checks.sh"
trap '[ -n "$SRV_PID" ] && kill -9 "$SRV_PID" 2>/dev/null; rm -rf "$TMP"; release_port_lock' EXIT

take_port_lock


# start NAME [wrapper...]: a server-only host for user NAME; sets KEY to its page key.
start() {
  local name=$1
  shift
  mkdir -p "$TMP/$name/home" "$TMP/$name/local"
  env HOME="$TMP/$name/home" LocalAppData="$TMP/$name/local" QV_HOME="$TMP/$name/cfg" QV_BACKUP_DIR="$TMP/$name/bk" \
    QV_NOBROWSER=1 "$@" "$BIN" >"$TMP/$name.out" 2>&1 &
  SRV_PID=$!
  for _ in $(seq 100); do grep -q "serveur sur" "$TMP/$name.out" 2>/dev/null && break; sleep 0.1; done
  SECRET="$TMP/$name/local/Orvane_Nouveau/hote.cle"
  KEY=$(host_key "$SECRET")
}
stop() {
  host_quit "$SECRET" >/dev/null
  wait "$SRV_PID" 2>/dev/null
  SRV_PID=
  wait_free
}

# bk ACTION [curl args...]: the answer's status, a line end, then its body.
bk() {
  local action=$1 out body
  shift
  out=$(curl -s -w '\n%{http_code}' -H 'Host: 127.0.0.1:47831' -H 'X-QV: 1' -H "X-QV-Key: $KEY" "$@" "$BASE/__qv/bk/$action")
  body=$(printf '%s' "${out%$'\n'*}")
  printf '%s\n%s' "${out##*$'\n'}" "$body"
}
post() { local action=$1 data=$2; bk "$action" -X POST --data-binary "$data"; }
member() { python3 -c 'import json,sys; v=json.loads(sys.stdin.read().split("\n",1)[1]); print(json.dumps(eval("v"+sys.argv[1]), ensure_ascii=False))' "$1"; }

wait_free || fail "le port 47831 est déjà occupé avant le test"

echo "== la clé de la page"
start dora
BK="$TMP/dora/bk"
dora_key=$KEY
for k in "" "0000" "${dora_key^^}" "${dora_key}0"; do
  expect "clé «$k»" "$(KEY=$k bk status)" '403
{"error":"interdit","ok":false}'
done
expect "type de contenu" "$(curl -s -o /dev/null -w '%{content_type}' -H 'Host: 127.0.0.1:47831' -H 'X-QV: 1' -H "X-QV-Key: $KEY" "$BASE/__qv/bk/status")" \
  "application/json; charset=utf-8"

echo "== chaque action, son statut et son message"
while IFS='|' read -r method action data status body; do
  if [ "$method" = POST ]; then got=$(post "$action" "$data"); else got=$(bk "$action"); fi
  expect "$method $action $data" "$got" "$status
$body"
done <<'ACTIONS'
GET|save||405|{"error":"POST attendu","ok":false}
GET|config||405|{"error":"POST attendu","ok":false}
POST|save|{"data":"{}","label":"manuel"}|500|{"error":"mot de passe de sauvegarde non défini","ok":false}
POST|save|pas du json|400|{"error":"requête invalide","ok":false}
POST|save|{"data":"","label":"manuel"}|400|{"error":"requête invalide","ok":false}
POST|save|{"label":"manuel"}|400|{"error":"requête invalide","ok":false}
POST|config|[1]|400|{"error":"requête invalide","ok":false}
POST|config|{"pass":"court","everyMin":5}|400|{"error":"le mot de passe de sauvegarde doit contenir au moins 8 caractères","ok":false}
POST|config|{"everyMin":5,"cloud":{"type":"ftp"}}|400|{"error":"type de cloud inconnu","ok":false}
GET|test||400|{"error":"aucun cloud configuré","ok":false}
GET|detect||200|{"folders":[],"ok":true}
GET|run||404|{"error":"non disponible","ok":false}
GET|||404|{"error":"inconnu","ok":false}
GET|sauver||404|{"error":"inconnu","ok":false}
ACTIONS
s=$(bk status)
expect "status" "$(head -1 <<<"$s")" 200
expect "rien appliqué des réglages refusés" "$(member '["everyMin"],v["hasPass"],v["files"]' <<<"$s")" '[30, false, []]'
s=$(post config '{"pass":"éàèùâêîô","everyMin":5,"keepLocal":3}')
expect "config" "$(head -1 <<<"$s")" 200
expect "config appliquée" "$(member '["everyMin"],v["keepLocal"],v["hasPass"]' <<<"$s")" '[5, 3, true]'
expect "config trop longue" "$(bk config -X POST --data-binary "{\"dir\":\"$(head -c 70000 /dev/zero | tr '\0' a)\"}")" '400
{"error":"requête invalide","ok":false}'

s=$(post save '{"data":"{\"qvbk\":1}","label":"bizarre"}')
name=$(member '["name"]' <<<"$s" | tr -d '"')
[[ "$(head -1 <<<"$s")" == 200 && "$name" =~ ^QV_auto_[0-9]{8}-[0-9]{6}\.qvb$ ]] || fail "save d'un autre libellé : $s"
s=$(post save '{"data":"{\"qvbk\":2}","label":"manuel"}')
[[ $(member '["name"]' <<<"$s") =~ ^\"QV_manuel_ ]] || fail "save manuel : $s"
expect "fichier owner-only" "$(stat -c %a "$BK/$name")" 600

echo "== « file » ne lit que le dossier de sauvegarde"
echo '{"secret":1}' >"$TMP/dora/QV_dehors.qvb"
echo '{"secret":1}' >"$BK/QV_lisible.txt"
for n in 'QV_..%2FQV_dehors.qvb' 'QV_a%5Cb.qvb' 'QV_C%3Ax.qvb' 'QV_..qvb' 'QV_lisible.txt' '..%2FQV_dehors.qvb' '%2Fetc%2Fpasswd' ''; do
  expect "file $n" "$(bk "file?name=$n")" '400
{"error":"nom invalide","ok":false}'
done
expect "file absent" "$(bk 'file?name=QV_absent.qvb')" '404
{"error":"fichier introuvable","ok":false}'
s=$(bk "file?name=$name")
expect "file lu tel quel" "$(member '["text"]' <<<"$s")" "$(python3 -c 'import json,sys; print(json.dumps(open(sys.argv[1]).read()))' "$BK/$name")"
# The page's reader opens what the host wrote.
plain=$(member '["text"]' <<<"$s" | QV_PASS='éàèùâêîô' node --input-type=module -e "
  import { decryptEnvelopeText } from '$ROOT/app/backup/envelope.js';
  let t = ''; for await (const c of process.stdin) t += c;
  console.log(await decryptEnvelopeText(JSON.parse(JSON.parse(t)), process.env.QV_PASS));" 2>&1)
expect "ouvert par la page" "$plain" '{"qvbk":1}'

echo "== rotation : keepLocal 3 avec cinq fichiers"
rm -f "$BK"/QV_*.qvb
for n in QV_manuel_20200101-000000 QV_fermeture_20200102-000000 QV_auto_20200103-000000 QV_manuel_20200104-000000; do
  echo '{}' >"$BK/$n.qvb"
done
s=$(post save '{"data":"{}","label":"auto"}')
new=$(member '["name"]' <<<"$s" | tr -d '"')
expect "les trois derniers restent" "$(cd "$BK" && ls QV_*.qvb | sort | tr '\n' ' ')" \
  "$(printf '%s\n' QV_auto_20200103-000000.qvb QV_manuel_20200104-000000.qvb "$new" | sort | tr '\n' ' ')"

echo "== secrets scellés dans sauvegarde_auto.json"
post config '{"cloud":{"type":"webdav","url":"https://dav.exemple","user":"ecole","pass":"jeton-webdav-123"}}' >/dev/null
post config '{"cloud":{"type":"gdrive","clientId":"id.apps","clientSecret":"secret-google-456"}}' >/dev/null
CFG="$TMP/dora/cfg/sauvegarde_auto.json"
expect "mode du fichier" "$(stat -c %a "$CFG")" 600
expect "aucun secret en clair" "$(grep -cE '"(pass|clientSecret|refresh)"|éàèùâêîô|secret-google-456' "$CFG")" 0
expect "secrets scellés" "$(grep -cE '"(passEnc|clientSecretEnc)": "qv1:' "$CFG")" 2
post config '{"cloud":{"type":""}}' >/dev/null

echo "== un battement de cœur et un status pendant l'enregistrement de 100 Mo"
python3 -c 'import sys; sys.stdout.write("{\"data\":\"" + "a" * (100 << 20) + "\",\"label\":\"manuel\"}")' >"$TMP/big.json"
bk save -X POST --data-binary "@$TMP/big.json" >"$TMP/big.answer" &
SAVE=$!
during=0
slow=""
while kill -0 "$SAVE" 2>/dev/null; do
  t=$(curl -s -o /dev/null -w '%{time_total}' -H 'Host: 127.0.0.1:47831' "$BASE/__ping")
  u=$(curl -s -o /dev/null -w '%{time_total}' -H 'Host: 127.0.0.1:47831' -H 'X-QV: 1' -H "X-QV-Key: $KEY" "$BASE/__qv/bk/status")
  kill -0 "$SAVE" 2>/dev/null && during=$((during + 1))
  awk -v a="$t" -v b="$u" 'BEGIN { exit !(a > 0.5 || b > 0.5) }' && slow="$slow $t/$u"
  sleep 0.05
done
wait "$SAVE"
[ "$during" -ge 3 ] || fail "trop peu de requêtes pendant l'enregistrement ($during)"
expect "réponses lentes pendant l'enregistrement" "$slow" ""
expect "enregistrement de 100 Mo" "$(head -1 "$TMP/big.answer")" 200

echo "== écriture atomique : données sur le disque avant le renommage"
stop
if command -v strace >/dev/null; then
  start dora strace -f -qq -e trace=fsync,rename,renameat,renameat2 -o "$TMP/strace.log"
  post config '{"everyMin":7}' >/dev/null
  stop
  # The temporary file's fsync, then its rename over the final name, then the folder's fsync.
  python3 - "$TMP/strace.log" <<'PY' || fail "ordre fsync / rename / fsync du dossier"
import re, sys
lines = [l for l in open(sys.argv[1]) if "sauvegarde_auto.json" in l or "fsync(" in l]
i = next(i for i, l in enumerate(lines) if re.search(r'rename\w*\(.*sauvegarde_auto\.json\.tmp", .*sauvegarde_auto\.json"', l))
assert any("fsync(" in l for l in lines[max(0, i - 3):i]), lines[:i + 2]
assert any("fsync(" in l for l in lines[i + 1:i + 4]), lines[i:]
PY
else
  echo "strace absent : ordre des écritures non vérifié"
fi

echo "== kill -9 pendant un grand enregistrement"
start dora
before=$(cd "$BK" && ls QV_*.qvb | sort)
bk save -X POST --data-binary "@$TMP/big.json" >/dev/null &
SAVE=$!
for _ in $(seq 2000); do compgen -G "$BK/*.qvb.tmp" >/dev/null && break; sleep 0.005; done
compgen -G "$BK/*.qvb.tmp" >/dev/null || fail "fichier temporaire jamais vu"
kill -9 "$SRV_PID"
wait "$SRV_PID" 2>/dev/null
SRV_PID=
wait "$SAVE" 2>/dev/null
for f in "$BK"/QV_*.qvb; do
  python3 -c 'import json,sys; assert json.load(open(sys.argv[1])) is not None' "$f" 2>/dev/null || fail "fichier tronqué $f"
done
after=$(cd "$BK" && ls QV_*.qvb | sort)
[ "$after" == "$before" ] || [ "$(comm -13 <(echo "$before") <(echo "$after") | wc -l)" -eq 1 ] || fail "fichiers après l'arrêt : $after"
wait_free

echo "== le démarrage suivant retire ce que l'écriture interrompue a laissé"
compgen -G "$BK/*.qvb.tmp" >/dev/null || fail "l'arrêt brutal n'a pas laissé de fichier temporaire"
every=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["everyMin"])' "$TMP/dora/cfg/sauvegarde_auto.json")
echo '{"everyMin":' >"$TMP/dora/cfg/sauvegarde_auto.json.tmp"
echo 'à garder' >"$BK/notes.tmp"
start dora
compgen -G "$BK/*.qvb.tmp" >/dev/null && fail "fichier temporaire de sauvegarde resté : $(ls "$BK")"
[ -e "$TMP/dora/cfg/sauvegarde_auto.json.tmp" ] && fail "fichier temporaire de configuration resté"
expect "un fichier de l'utilisateur reste" "$(cat "$BK/notes.tmp")" "à garder"
expect "la configuration est intacte" "$(member '["everyMin"]' <<<"$(bk status)")" "$every"
stop

echo "== une configuration copiée d'un autre utilisateur"
mkdir -p "$TMP/erin"
cp -r "$TMP/dora/cfg" "$TMP/erin/cfg"
start erin
s=$(bk status)
expect "secrets illisibles" "$(member '["hasPass"],v["lastErr"]' <<<"$s")" \
  '[false, "secrets illisibles sur cet ordinateur : saisissez-les à nouveau (mot de passe de sauvegarde, cloud)"]'
KEY=$dora_key
expect "clé d'un autre utilisateur" "$(head -1 <<<"$(bk status)")" 403
stop

[ "$failed" -eq 0 ] && echo "sauvegardes : tout passe"
[ "$failed" -eq 0 ]
