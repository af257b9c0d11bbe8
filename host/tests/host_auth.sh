# Sourced by the tests that drive the real binary: what a program of the host's own user does,
# holding the host secret of its profile folder ("hote.cle"), to act on the running host.
AUTH_BASE=http://127.0.0.1:47831
AUTH_HOST=(-H 'Host: 127.0.0.1:47831' -H 'X-QV: 1')

# host_proof SECRET_FILE ACTION: the X-QV-Proof answering a fresh challenge of the host.
host_proof() {
  local nonce
  nonce=$(curl -s "${AUTH_HOST[@]}" "$AUTH_BASE/__nonce")
  python3 -c 'import hmac,hashlib,sys; s,a,n=sys.argv[1:4]; print(n+"."+hmac.new(open(s,"rb").read(), ("orvane-act|"+a+"|"+n).encode(), hashlib.sha256).hexdigest())' \
    "$1" "$2" "$nonce"
}
# host_quit SECRET_FILE: asks the host to end; prints the status.
host_quit() {
  curl -s -o /dev/null -w '%{http_code}' "${AUTH_HOST[@]}" -X POST -H "X-QV-Proof: $(host_proof "$1" quit)" "$AUTH_BASE/__quit"
}
# host_code SECRET_FILE: a one-time opening code, as a second start asks for its window.
host_code() {
  curl -s "${AUTH_HOST[@]}" -X POST -H "X-QV-Proof: $(host_proof "$1" code)" "$AUTH_BASE/__code"
}
# exchange_code CODE: what the window does with its code; prints the status, a line end, the key.
exchange_code() {
  local out
  out=$(curl -s -w '\n%{http_code}' "${AUTH_HOST[@]}" -X POST -H "X-QV-Code: $1" "$AUTH_BASE/__key")
  printf '%s\n%s' "${out##*$'\n'}" "${out%$'\n'*}"
}
# host_key SECRET_FILE: a page key of the running host, as a window of its own gets one.
host_key() {
  exchange_code "$(host_code "$1")" | tail -1
}
