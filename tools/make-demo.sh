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
NEW_CONFIG=
if [ ! -e "$DIR/Quantrove.mdb" ]; then
  "$NEWDB" config "$DIR/Quantrove.mdb" --demo
  NEW_CONFIG=1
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

# The Process panel's pump symbol, a 24-bit PNG drawn here: a round casing
# with the flow triangle and an outlet pipe, on the panel's grey (the picture
# is transparent, so that grey is left out). Written once.
if [ ! -e "$DIR/pump.png" ]; then
  /usr/bin/python3 - "$DIR/pump.png" <<'PY'
import struct, sys, zlib
size = 64
grey, casing, rim, white = (204, 204, 204), (120, 170, 220), (20, 50, 110), (255, 255, 255)
def colour(x, y):
    cx, cy, d2 = 30.5, 34.5, (x - 30.5) ** 2 + (y - 34.5) ** 2
    if 40 <= x <= 62 and 6 <= y <= 16:             # outlet pipe
        return rim if y in (6, 16) or x == 62 else casing
    if d2 <= 22 ** 2:
        if d2 >= 19 ** 2:
            return rim
        # the flow triangle, pointing right
        if 20 <= x <= 44 and abs(y - cy) <= (44 - x) * 0.6 and abs(y - cy) <= 14:
            return white
        return casing
    return grey
rows = b"".join(b"\0" + bytes(c for x in range(size) for c in colour(x, y)) for y in range(size))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
fi

# The page of the Process panel's web view, a file of the demo folder; the
# web view's row names it by its full address, so it is added to a new
# configuration database here, where the folder is known.
if [ ! -e "$DIR/process.html" ]; then
  cat > "$DIR/process.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Process notes</title>
<style>body{font:13px sans-serif;background:#f4f4f4;margin:8px}h1{font-size:15px;margin:0 0 6px}</style></head>
<body><h1>Process notes</h1>
<p>The pump fills the tank while the level swings between 10 % and 90 %.
The level alarms sound below 20 % and above 80 %.</p>
<p id="agent"></p>
<script>document.getElementById('agent').textContent = 'Shown by: ' + navigator.userAgent;</script>
</body></html>
HTML
fi
if [ -n "${NEW_CONFIG:-}" ]; then
  /usr/bin/python3 - "$DIR/Quantrove.mdb" "$DIR/process.html" <<'PY'
import pathlib, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
with db:
    db.execute("INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, ImageLocation, Visible, Transparent,"
               " PosX, PosY, Height, Width) VALUES (2, 2, 'Image2', ?, '', 1, 0, 300, 300, 180, 420)",
               (pathlib.Path(sys.argv[2]).resolve().as_uri(),))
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
