# Sourced by the tests that drive the real binary. The port is fixed: runs on one machine take
# turns, through the same lock directory as the browser tests; a lock left by a dead run is taken.
LOCK=${TMPDIR:-/tmp}/orvane-port47831.lock

release_port_lock() {
  [ "$(cat "$LOCK/pid" 2>/dev/null)" = $$ ] && rm -rf "$LOCK"
  return 0
}

take_port_lock() {
  until mkdir "$LOCK" 2>/dev/null; do
    owner=$(cat "$LOCK/pid" 2>/dev/null)
    if [ -n "$owner" ] && ! kill -0 "$owner" 2>/dev/null; then rm -rf "$LOCK"; else sleep 0.2; fi
  done
  echo $$ >"$LOCK/pid"
}
