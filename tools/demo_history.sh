#!/bin/sh
# demo_history.sh start|stop DIR PORT NEWDB
# The demo's private history server: a MariaDB server whose data folder is
# DIR/mariadb, listening on 127.0.0.1:PORT only (never on another address),
# with an account of the demo's own. "start" makes the data folder on the
# first run, starts the server, gives the demo account its password (a random
# one, made once and kept in the demo's configuration database, which is
# owner-only) and creates the history database with the program's own schema
# code (NEWDB history). "stop" ends the server again.
#
# When the server cannot start (the package is missing, the port is taken)
# "start" says so in one line and exits 1: the demo then runs without history.
# A server it started for a run that then fails is stopped again. Another
# program holding the configuration file is waited for (up to
# CONFIG_WAIT_MS) at each read and write of it.
set -u

ACTION=${1:-}
DIR=${2:-}
PORT=${3:-}
NEWDB=${4:-}
if [ -z "$ACTION" ] || [ -z "$DIR" ] || [ -z "$PORT" ]; then
  echo "usage: $0 start|stop DIR PORT [NEWDB]" >&2
  exit 2
fi

DATA="$DIR/mariadb"
RUN="$DATA/run"
SOCKET="$RUN/mariadbd.sock"
PIDFILE="$RUN/mariadbd.pid"
LOG="$RUN/mariadbd.log"
CONFIG="$DIR/Quantrove.mdb"
USER_NAME=quantrove
DATABASE=DataLog
CONFIG_WAIT_MS=60000
STARTED=

without() {
  # never leave a server this run started (by its pid file, or by its
  # process when it has written none yet)
  if [ -n "$STARTED" ]; then
    stop_server
    kill "$STARTED" 2>/dev/null
  fi
  echo "demo: history is off ($1); the demo runs without it"
  exit 1
}

# sqlite3 on the configuration file, waiting while another program holds it
config_sql() {
  sqlite3 -batch -cmd ".timeout $CONFIG_WAIT_MS" "$CONFIG" "$@"
}

stop_server() {
  [ -f "$PIDFILE" ] || return 0
  pid=$(cat "$PIDFILE" 2>/dev/null)
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  # a clean shutdown keeps the data folder consistent; give it a while
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
  done
}

if [ "$ACTION" = stop ]; then
  stop_server
  exit 0
fi
[ "$ACTION" = start ] || { echo "usage: $0 start|stop DIR PORT NEWDB" >&2; exit 2; }

SERVER=$(command -v mariadbd || ls /usr/sbin/mariadbd 2>/dev/null)
INSTALL=$(command -v mariadb-install-db)
CLIENT=$(command -v mariadb)
[ -n "$SERVER" ] && [ -n "$INSTALL" ] && [ -n "$CLIENT" ] || without "the mariadb-server package is not installed"
command -v sqlite3 >/dev/null || without "sqlite3 is not installed"
[ -f "$CONFIG" ] || without "$CONFIG is missing"

AS_ROOT=
[ "$(id -u)" = 0 ] && AS_ROOT=--user=root

(umask 077 && mkdir -p "$RUN")
if [ ! -d "$DATA/mysql" ]; then
  "$INSTALL" --no-defaults --datadir="$DATA" --auth-root-authentication-method=socket --skip-test-db \
    --skip-name-resolve --tmpdir="$RUN" $AS_ROOT >"$RUN/install.log" 2>&1 ||
    without "mariadb-install-db failed, see $RUN/install.log"
fi

# A server of an earlier run that was not stopped (the terminal was closed)
if [ -S "$SOCKET" ] && "$CLIENT" --no-defaults --socket="$SOCKET" -u root -e 'SELECT 1' >/dev/null 2>&1; then
  :
else
  if command -v ss >/dev/null && ss -ltnH "sport = :$PORT" 2>/dev/null | grep -q .; then
    without "port $PORT is taken"
  fi
  "$SERVER" --no-defaults $AS_ROOT --datadir="$DATA" --socket="$SOCKET" --port="$PORT" \
    --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$PIDFILE" --log-error="$LOG" --tmpdir="$RUN" \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=8M --innodb-use-native-aio=0 >/dev/null 2>&1 &
  STARTED=$!
  i=0
  until "$CLIENT" --no-defaults --socket="$SOCKET" -u root -e 'SELECT 1' >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 "$STARTED" 2>/dev/null; then
      without "the server did not start on port $PORT, see $LOG"
    fi
    sleep 0.1
  done
fi

# The demo account's password: made once, kept only in the owner-only
# configuration database (the history settings the program reads).
# On the first run the history settings are pointed at this server and the
# demo's tank level, temperature and pump are logged (every second, their
# refresh interval); later runs keep whatever the operator has set since.
# A read that fails is not an empty password: it must not make a new one.
PASSWORD=$(config_sql "SELECT MySQLPassword FROM configurasi ORDER BY ID LIMIT 1" 2>/dev/null) ||
  without "cannot read $CONFIG, another program holds it"
if [ -z "$PASSWORD" ]; then
  PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  config_sql >/dev/null <<SQL || without "cannot write $CONFIG"
BEGIN;
INSERT INTO configurasi (MySQLHost, MySQLPort, MySQLUserName, MySQLPassword, MySQLDatabaseName, MySQLDirect, SendTimeOut)
  SELECT '127.0.0.1', 3306, 'root', '', 'DataLog', 1, 15 WHERE NOT EXISTS (SELECT 1 FROM configurasi);
UPDATE configurasi SET MySQLHost = '127.0.0.1', MySQLPort = $PORT, MySQLUserName = '$USER_NAME',
  MySQLPassword = '$PASSWORD', MySQLDatabaseName = '$DATABASE', SendTimeOut = 5
  WHERE ID = (SELECT min(ID) FROM configurasi);
UPDATE TagVariable SET DataLogger = 1 WHERE Notes IN ('DemoTankLevel', 'DemoTemperature', 'DemoPump');
COMMIT;
SQL
fi
# the password is hexadecimal, so it needs no quoting inside SQL
"$CLIENT" --no-defaults --socket="$SOCKET" -u root <<SQL || { stop_server; without "cannot make the demo account"; }
CREATE USER IF NOT EXISTS '$USER_NAME'@'127.0.0.1' IDENTIFIED BY '$PASSWORD';
ALTER USER '$USER_NAME'@'127.0.0.1' IDENTIFIED BY '$PASSWORD';
GRANT ALL PRIVILEGES ON \`$DATABASE\`.* TO '$USER_NAME'@'127.0.0.1';
SQL

if [ -n "$NEWDB" ]; then
  QUANTROVE_HISTORY_PASSWORD=$PASSWORD "$NEWDB" history 127.0.0.1 "$PORT" "$USER_NAME" "$DATABASE" >"$RUN/schema.log" 2>&1 ||
    { stop_server; without "the history database could not be made, see $RUN/schema.log"; }
fi
echo "demo: history on MariaDB 127.0.0.1:$PORT (data folder $DATA)"
exit 0
