#!/bin/sh
# make-demo.sh DIR BUILD
# Makes DIR a demo program folder: new configuration and companion databases
# with the demo rows on the first run (existing databases are never touched),
# and copies of the built executables, renewed on every run. Copies rather than
# links: a program finds its program folder (and the companion server its
# database) beside its own executable, which a link would resolve elsewhere.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 DIR BUILD" >&2
  exit 1
fi
DIR=$1
BUILD=$2

NEWDB="$BUILD/tools/quantrove-newdb"
APP="$BUILD/src/app/quantrove"
COMPANION="$BUILD/korvane/talvo"

if [ ! -x "$NEWDB" ]; then
  echo "$0: $NEWDB is missing; build first" >&2
  exit 1
fi

if [ ! -d "$DIR" ]; then
  (umask 077 && mkdir -p -- "$DIR")
  chmod 0700 -- "$DIR"
fi

# Databases: made once, never overwritten.
if [ ! -e "$DIR/Quantrove.mdb" ]; then
  "$NEWDB" config "$DIR/Quantrove.mdb" --demo
fi
if [ ! -e "$DIR/TALVO.mdb" ]; then
  "$NEWDB" companion "$DIR/TALVO.mdb" --demo
fi

# The alarm sound of the demo's tank level: a short two-tone wave file,
# written once.
if [ ! -e "$DIR/alarm.wav" ]; then
  /usr/bin/python3 - "$DIR/alarm.wav" <<'PY'
import math, struct, sys, wave
rate = 16000
frames = bytearray()
for i in range(rate):  # one second: 0.25 s at 880 Hz, 0.25 s at 660 Hz, twice
    f = 880 if (i // (rate // 4)) % 2 == 0 else 660
    frames += struct.pack("<h", int(9000 * math.sin(2 * math.pi * f * i / rate)))
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(bytes(frames))
PY
fi

# Executables: copied again each time, so a rebuild is picked up. The copy is
# renamed into place, which also works while the old one is running.
copy_exe() {
  if [ -x "$1" ]; then
    cp -f -- "$1" "$DIR/.$2.new"
    chmod 0700 -- "$DIR/.$2.new"
    mv -f -- "$DIR/.$2.new" "$DIR/$2"
  elif [ "$3" = required ]; then
    echo "$0: $1 is missing; build first" >&2
    exit 1
  fi
}
copy_exe "$APP" quantrove required
copy_exe "$COMPANION" talvo optional

echo "Demo program folder: $DIR"
