#!/usr/bin/env bash
# Private MariaDB server for Virelle.
#   db.sh start DIR   make (once) and start a server whose data, socket and log live in DIR
#   db.sh stop DIR    stop that server
#   db.sh status DIR  exit 0 when it answers
# The server listens only on DIR/mysql.sock (no TCP), with lower_case_table_names=1 and
# local_infile=1. It is private to the OS user who runs this script:
#   - DIR (when this script makes it), DIR/mysql and DIR/mysql-files are owner-only (0700), so no
#     other account reaches the socket or the data;
#   - its accounts have no password but are authenticated by the socket's peer (unix_socket):
#     `root` lets in the OS user root only, and an account named after the OS user who runs this
#     script lets in that user only; there is no anonymous account;
#   - SELECT ... INTO OUTFILE and server-side LOAD DATA are confined to DIR/mysql-files
#     (secure_file_priv); the program's LOAD DATA LOCAL reads on the client side and still works.
# It loads the metadata_lock_info plugin (shipped with Debian's mariadb-server; nothing of it is
# kept in the data, so a server made by an earlier version of this script starts the same way):
# the program reads there which other connections hold a table it could not have.
# Nothing depends on the host name resolving: the install makes no host-name accounts and does
# not look the name up, and the server resolves no names.
set -euo pipefail
umask 077

cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|status DIR" >&2; exit 2; }
if [ ! -d "$dir" ]; then
  mkdir -p "$(dirname "$dir")"
  mkdir -m 700 "$dir"
fi
dir=$(cd "$dir" && pwd)
datadir="$dir/mysql"
files="$dir/mysql-files"
sock="$dir/mysql.sock"
pidf="$dir/mysql.pid"
log="$dir/mysql.err"
user=$(id -un)

find_bin() { for b in "$@"; do command -v "$b" 2>/dev/null && return 0; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return 0; }; done; return 1; }
MYSQLD=$(find_bin mariadbd mysqld) || { echo "mariadbd not found" >&2; exit 1; }
INSTALL_DB=$(find_bin mariadb-install-db mysql_install_db) || { echo "mariadb-install-db not found" >&2; exit 1; }
CLIENT=$(find_bin mariadb mysql) || { echo "mariadb client not found" >&2; exit 1; }
ADMIN=$(find_bin mariadb-admin mysqladmin) || { echo "mariadb-admin not found" >&2; exit 1; }

# ping answers 0 whenever the server runs, also when the login is refused.
alive() { [ -S "$sock" ] && "$ADMIN" --no-defaults --socket="$sock" -u"$user" ping >/dev/null 2>&1; }

# The account this script works through: the OS user's own; a server made by an earlier version
# of this script has only a root without password.
admin_user() {
  local u
  for u in "$user" root; do
    if "$CLIENT" --no-defaults --socket="$sock" -u"$u" -e "SELECT 1" >/dev/null 2>&1; then
      echo "$u"; return 0
    fi
  done
  return 1
}
sql() { "$CLIENT" --no-defaults --socket="$sock" -u"$1" --batch --skip-column-names -e "$2"; }

# Makes the accounts private (idempotent): the OS user's account authenticated by the socket's
# peer, root likewise, and any other account without a password locked. Only accounts of the
# host localhost can be reached through the socket (there is no TCP); the server ignores the
# others.
secure_accounts() {
  local a=$1 owner
  owner=$(printf '%s' "$user" | sed "s/'/''/g")
  if [ "$user" != root ]; then
    sql "$a" "CREATE USER IF NOT EXISTS '$owner'@'localhost' IDENTIFIED VIA unix_socket;
              GRANT ALL PRIVILEGES ON *.* TO '$owner'@'localhost' WITH GRANT OPTION;"
  fi
  local fixes
  fixes=$(sql "$a" "SELECT CONCAT('ALTER USER ', QUOTE(User), '@', QUOTE(Host),
      CASE WHEN Host='localhost' AND User='root'
             THEN ' IDENTIFIED VIA mysql_native_password USING ''invalid'' OR unix_socket'
           WHEN Host='localhost' AND User='$owner' THEN ' IDENTIFIED VIA unix_socket'
           ELSE ' ACCOUNT LOCK' END, ';')
    FROM mysql.global_priv
    WHERE Host = 'localhost'
      AND IFNULL(JSON_VALUE(Priv, '\$.plugin'), 'mysql_native_password')
            IN ('mysql_native_password', 'mysql_old_password')
      AND IFNULL(JSON_VALUE(Priv, '\$.authentication_string'), '') = ''
      AND IFNULL(JSON_VALUE(Priv, '\$.account_locked'), '0') NOT IN ('1', 'true')
      AND IFNULL(JSON_VALUE(Priv, '\$.is_role'), '0') NOT IN ('1', 'true')")
  if [ -n "$fixes" ]; then sql "$a" "$fixes"; fi
}

case "$cmd" in
  status) alive ;;
  start)
    if alive; then exit 0; fi
    mkdir -p "$files" "$dir/mysql-tmp"
    chmod 700 "$files" "$dir/mysql-tmp"
    if [ ! -d "$datadir/mysql" ]; then
      # --cross-bootstrap: no look-up of the host name and no accounts named after it.
      # The bootstrap's temporary tables go in the server's own folder: in the shared /tmp,
      # servers set up at the same moment removed each other's.
      TMPDIR="$dir/mysql-tmp" "$INSTALL_DB" --no-defaults --datadir="$datadir" --user="$user" \
        --tmpdir="$dir/mysql-tmp" --auth-root-authentication-method=socket --auth-root-socket-user="$user" \
        --cross-bootstrap --skip-name-resolve --skip-test-db \
        --lower-case-table-names=1 >"$dir/install.log" 2>&1 \
        || { cat "$dir/install.log" >&2; exit 1; }
    fi
    chmod 700 "$datadir"
    rm -f "$sock"
    "$MYSQLD" --no-defaults --datadir="$datadir" --socket="$sock" --pid-file="$pidf" \
      --log-error="$log" --skip-networking --skip-name-resolve --user="$user" \
      --secure-file-priv="$files" --tmpdir="$dir/mysql-tmp" \
      --lower-case-table-names=1 --local-infile=1 \
      --innodb-buffer-pool-size=128M --innodb-log-file-size=48M \
      --max-allowed-packet=64M --character-set-server=utf8mb4 \
      --plugin-load-add=metadata_lock_info \
      >/dev/null 2>&1 &
    for _ in $(seq 1 300); do
      if alive; then
        a=$(admin_user) || { echo "No account of $user can log in to the server in $dir" >&2; exit 1; }
        secure_accounts "$a"
        sql "$a" "CREATE DATABASE IF NOT EXISTS BRX" >/dev/null
        exit 0
      fi
      sleep 0.1
    done
    echo "MariaDB did not start; see $log" >&2; tail -20 "$log" >&2 || true; exit 1 ;;
  stop)
    pid=$(cat "$pidf" 2>/dev/null || true)
    if alive; then
      if a=$(admin_user); then
        "$ADMIN" --no-defaults --socket="$sock" -u"$a" shutdown >/dev/null 2>&1 || true
      elif [ -n "$pid" ]; then
        kill -TERM "$pid" 2>/dev/null || true
      fi
    fi
    if [ -n "$pid" ]; then
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
    fi
    rm -f "$sock" ;;
  *) echo "usage: $0 start|stop|status DIR" >&2; exit 2 ;;
esac
