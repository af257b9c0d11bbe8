# Sourced by the tests that drive the real binary: counting failures, comparing answers, and
# waiting for the port to be free. The sourcing script sets failed=0.
fail() { failed=$((failed + 1)); echo "ÉCHEC : $*"; }
expect() { # expect DESCRIPTION ACTUAL WANTED
  [ "$2" == "$3" ] || fail "$1 : obtenu «$2», attendu «$3»"
}
port_free() { ! (exec 3<>/dev/tcp/127.0.0.1/47831) 2>/dev/null; }
wait_free() { for _ in $(seq 100); do port_free && return 0; sleep 0.1; done; return 1; }
