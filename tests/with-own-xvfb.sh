#!/bin/sh
# Runs a program on an X server of its own at the screen size given:
#   with-own-xvfb.sh WIDTHxHEIGHT program [arguments...]
# Xvfb chooses a display no other server holds and tells its number once it
# takes connections (-displayfd), so tests starting their servers at the same
# moment never meet on one display, as they can when the number is picked
# before the server starts. The server ends with the program; the program's
# exit status is the script's.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 WIDTHxHEIGHT program [arguments...]" >&2
    exit 2
fi
size=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/own-xvfb.XXXXXX") || exit 1
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/log" 2>&1 &
server=$!
cleanup() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' HUP INT TERM

# The number arrives, with its newline, when the server is ready.
waited=0
until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$work/log" >&2
        exit 1
    fi
    waited=$((waited + 1))
    if [ "$waited" -gt 1200 ]; then
        echo "Xvfb named no display within 60 s:" >&2
        cat "$work/log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=:$(cat "$work/display")
export DISPLAY
"$@"
status=$?
exit "$status"
