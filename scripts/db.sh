#!/usr/bin/env bash
# Private MariaDB server for Virelle.
#   db.sh start DIR   make (once) and start a server whose data, socket and log live in DIR
#   db.sh stop DIR    stop that server
#   db.sh status DIR  exit 0 when it answers
# The server listens only on DIR/mysql.sock (no TCP), with lower_case_table_names=1
# and local_infile=1; root has no password and is reachable only through that socket.
set -euo pipefail

cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|status DIR" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
datadir="$dir/mysql"
sock="$dir/mysql.sock"
pidf="$dir/mysql.pid"
log="$dir/mysql.err"
user=$(id -un)

find_bin() { for b in "$@"; do command -v "$b" 2>/dev/null && return 0; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return 0; }; done; return 1; }
MYSQLD=$(find_bin mariadbd mysqld) || { echo "mariadbd not found" >&2; exit 1; }
INSTALL_DB=$(find_bin mariadb-install-db mysql_install_db) || { echo "mariadb-install-db not found" >&2; exit 1; }
CLIENT=$(find_bin mariadb mysql) || { echo "mariadb client not found" >&2; exit 1; }
ADMIN=$(find_bin mariadb-admin mysqladmin) || { echo "mariadb-admin not found" >&2; exit 1; }

alive() { [ -S "$sock" ] && "$ADMIN" --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; }

case "$cmd" in
  status) alive ;;
  start)
    if alive; then exit 0; fi
    if [ ! -d "$datadir/mysql" ]; then
      "$INSTALL_DB" --no-defaults --datadir="$datadir" --user="$user" \
        --auth-root-authentication-method=normal --skip-test-db \
        --lower-case-table-names=1 >"$dir/install.log" 2>&1 \
        || { cat "$dir/install.log" >&2; exit 1; }
    fi
    rm -f "$sock"
    "$MYSQLD" --no-defaults --datadir="$datadir" --socket="$sock" --pid-file="$pidf" \
      --log-error="$log" --skip-networking --user="$user" \
      --lower-case-table-names=1 --local-infile=1 \
      --innodb-buffer-pool-size=128M --innodb-log-file-size=48M \
      --max-allowed-packet=64M --character-set-server=utf8mb4 \
      >/dev/null 2>&1 &
    for _ in $(seq 1 300); do
      if alive; then
        "$CLIENT" --no-defaults --socket="$sock" -uroot -e "CREATE DATABASE IF NOT EXISTS BRX" >/dev/null
        exit 0
      fi
      sleep 0.1
    done
    echo "MariaDB did not start; see $log" >&2; tail -20 "$log" >&2 || true; exit 1 ;;
  stop)
    if alive; then "$ADMIN" --no-defaults --socket="$sock" -uroot shutdown >/dev/null 2>&1 || true; fi
    if [ -f "$pidf" ]; then
      pid=$(cat "$pidf" 2>/dev/null || true)
      for _ in $(seq 1 100); do [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$sock" ;;
  *) echo "usage: $0 start|stop|status DIR" >&2; exit 2 ;;
esac
