#!/usr/bin/env bash
# scripts/db.sh makes a server private to the OS user who starts it, and needs no host name:
# started under a host name that does not resolve, its folders are owner-only, its only
# accounts are of localhost and authenticated by the socket's peer, files are written only to
# its own folder, and another OS user cannot log in, even where the socket can be reached.
# A server made by the earlier script (root without password) is made private at its next start.
# Both load the plugin that shows which connections hold a table.
# Needs root (to act as another user and to set a host name); skipped otherwise.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
db="$here/scripts/db.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: acting as a second OS user needs root"; exit 77
fi
other=nobody
id "$other" >/dev/null 2>&1 || { echo "SKIPPED: no OS user $other"; exit 77; }
CLIENT=$(command -v mariadb || command -v mysql)

work=$(mktemp -d /tmp/virelle-private.XXXXXX)
trap '"$db" stop "$work/brx" >/dev/null 2>&1; "$db" stop "$work/old" >/dev/null 2>&1; rm -rf "$work"' EXIT
failures=0; passed=0
check() { # name, then a command that must succeed
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
as_owner() { "$CLIENT" --no-defaults --socket="$1" -uroot --batch --skip-column-names -e "$2"; }
# Another OS user trying an account: answers the client's error code (0 when it got in).
as_other() {
  setpriv --reuid="$other" --regid="$(id -g "$other")" --clear-groups \
    "$CLIENT" --no-defaults --socket="$1" --user="$2" -e "SELECT 1" >/dev/null 2>"$work/other.err"
  local rc=$?
  [ $rc -eq 0 ] && { echo 0; return; }
  local code
  code=$(sed -n 's/^ERROR \([0-9]*\).*/\1/p' "$work/other.err" | head -1)
  [ -n "$code" ] || sed 's/^/  (as '"$other"') /' "$work/other.err" >&2
  echo "$code"
}
# An account without password that is not locked and not limited to the socket's peer.
open_accounts() {
  as_owner "$1" "SELECT CONCAT(User, '@', Host) FROM mysql.global_priv
    WHERE IFNULL(JSON_VALUE(Priv, '\$.plugin'), 'mysql_native_password') = 'mysql_native_password'
      AND IFNULL(JSON_VALUE(Priv, '\$.authentication_string'), '') = ''
      AND IFNULL(JSON_VALUE(Priv, '\$.account_locked'), '0') NOT IN ('1', 'true')"
}
mode() { stat -c %a "$1"; }

# A fresh server under a host name nobody can resolve, on a system where not even localhost
# resolves (as in a new minimal system without /etc/hosts).
start="$db start $work/brx"
if unshare --uts --mount true 2>/dev/null; then
  check "starts while no host name resolves" unshare --uts --mount sh -c \
    "{ [ ! -e /etc/hosts ] || mount --bind /dev/null /etc/hosts; } && hostname virelle-nowhere.invalid \
     && ! getent hosts virelle-nowhere.invalid localhost >/dev/null && $start"
elif unshare --uts true 2>/dev/null; then
  echo "note: no mount namespace here; only the host name does not resolve"
  check "starts while the host name does not resolve" unshare --uts sh -c \
    "hostname virelle-nowhere.invalid && ! getent hosts virelle-nowhere.invalid >/dev/null && $start"
else
  echo "note: no UTS namespace here; started under the machine's own host name"
  check "starts" $start
fi
sock="$work/brx/mysql.sock"
for d in "$work/brx" "$work/brx/mysql" "$work/brx/mysql-files"; do
  check "$d is owner-only" test "$(mode "$d")" = 700
done
check "accounts only of localhost" test -z "$(as_owner "$sock" "SELECT 1 FROM mysql.global_priv WHERE Host <> 'localhost'")"
check "no account without password open to anyone" test -z "$(open_accounts "$sock")"
check "files are written only to the server's folder" \
  test "$(as_owner "$sock" "SELECT @@secure_file_priv")" = "$work/brx/mysql-files/"
check "no file written elsewhere" sh -c "! $CLIENT --no-defaults --socket=$sock -uroot -e \"SELECT 1 INTO OUTFILE '$work/out.txt'\" 2>/dev/null && test ! -e $work/out.txt"
check "the database BRX is there" test "$(as_owner "$sock" "SHOW DATABASES LIKE 'brx'")" = brx
# The program reads there which other connections hold a table.
shows_locks() {
  test "$(as_owner "$1" "SELECT PLUGIN_STATUS FROM information_schema.PLUGINS
    WHERE PLUGIN_NAME = 'METADATA_LOCK_INFO'")" = ACTIVE
}
check "it shows the connections' metadata locks" shows_locks "$sock"

# Another OS user: the socket cannot be reached, and where it can, no account lets it in.
# (an anonymous account would let in the user name $other, which has no account of its own)
if ! setpriv --reuid="$other" --regid="$(id -g "$other")" --clear-groups "$CLIENT" --version \
       >/dev/null 2>"$work/other.err"; then
  other_runs=""
  echo "note: $other cannot run the client here, so the checks as $other are left out:"
  sed 's/^/  /' "$work/other.err"
else
  other_runs=yes
fi
if [ -n "$other_runs" ]; then
  for account in root "$other"; do
    check "$other cannot reach the socket (as '$account')" test "$(as_other "$sock" "$account")" = 2002
  done
  chmod 755 "$work" "$work/brx"
  for account in root "$other"; do
    code=$(as_other "$sock" "$account")
    check "$other reaching the socket is refused as '$account' (got $code)" test "$code" = 1698 -o "$code" = 1045
  done
fi

# A server made the earlier way: root and root@host name without password.
mkdir -m 700 "$work/old"
INSTALL_DB=$(command -v mariadb-install-db || command -v mysql_install_db)
"$INSTALL_DB" --no-defaults --datadir="$work/old/mysql" --user=root \
  --auth-root-authentication-method=normal --skip-test-db --lower-case-table-names=1 >/dev/null 2>&1
check "an earlier server starts" "$db" start "$work/old"
check "and has no open account left" test -z "$(open_accounts "$work/old/mysql.sock" | grep localhost)"
if [ -n "$other_runs" ]; then
  chmod 755 "$work" "$work/old"
  code=$(as_other "$work/old/mysql.sock" root)
  check "$other is refused as root there (got $code)" test "$code" = 1698 -o "$code" = 1045
fi
check "its owner still gets in" test "$(as_owner "$work/old/mysql.sock" "SELECT 1")" = 1
check "and it shows the connections' metadata locks" shows_locks "$work/old/mysql.sock"

check "stops" "$db" stop "$work/brx"
check "and is gone" sh -c "! $db status $work/brx"
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
