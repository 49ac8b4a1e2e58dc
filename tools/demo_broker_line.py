#!/usr/bin/python3
"""demo_broker_line.py CONFIG

Prints the line `make run` shows about the demo's built-in MQTT broker, read
from the demo folder's configuration database CONFIG (opened read-only): where
the broker listens (TagInit), the demo login (TagUser) and whether it may
write. The password is named only while it is still the published "demo"
(stored as given, or as the program's hash of it); any other stays unsaid.
"""
import base64
import hashlib
import hmac
import pathlib
import sqlite3
import sys

DEMO_LOGIN = "demo"
DEMO_PASSWORD = "demo"


def is_demo_password(stored):
    """The stored text matches the demo password, as the program checks it."""
    if not stored:
        return False
    parts = stored.split("$")
    if len(parts) != 4 or parts[0] != "pbkdf2-sha256":
        return hmac.compare_digest(stored.encode(), DEMO_PASSWORD.encode())
    try:
        iterations = int(parts[1])
        salt = base64.b64decode(parts[2])
        expected = base64.b64decode(parts[3])
    except ValueError:
        return False
    if iterations <= 0 or not expected:
        return False
    key = hashlib.pbkdf2_hmac("sha256", DEMO_PASSWORD.encode(), salt, iterations, len(expected))
    return hmac.compare_digest(key, expected)


def listens(address, port):
    address = (address or "").strip()
    if not address:
        return "on every interface, port %d" % port
    where = "[%s]:%d" % (address, port) if ":" in address else "%s:%d" % (address, port)
    if address == "::1" or address.startswith("127."):
        return "on %s (this machine only)" % where
    return "on " + where


def login(db):
    tables = {r[0].lower() for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    if "taguser" not in tables:
        return "; the configuration has no user table TagUser, so the broker does not start"
    row = db.execute("SELECT UserPassword, CanWrite FROM TagUser WHERE UserName = ? COLLATE NOCASE"
                     " ORDER BY rowid LIMIT 1", (DEMO_LOGIN,)).fetchone()
    if row is None:
        return ", no login %s" % DEMO_LOGIN
    password = "password %s" % DEMO_PASSWORD if is_demo_password(row[0]) else "a password of your own"
    rights = "may write" if row[1] else "may only read"
    return ", login %s, %s (%s)" % (DEMO_LOGIN, password, rights)


def main():
    if len(sys.argv) != 2:
        print("usage: demo_broker_line.py CONFIG", file=sys.stderr)
        return 2
    uri = pathlib.Path(sys.argv[1]).resolve().as_uri() + "?mode=ro"
    try:
        db = sqlite3.connect(uri, uri=True)
        try:
            row = db.execute("SELECT EnableMQTTBroker, MQTTBrokerPort, MQTTBrokerAddress FROM TagInit"
                             " ORDER BY ID LIMIT 1").fetchone()
            if row is None or not row[0]:
                line = "demo: the built-in MQTT broker is off"
            else:
                line = "demo: built-in MQTT broker " + listens(row[2], int(row[1] or 0)) + login(db)
        finally:
            db.close()
    except (sqlite3.Error, ValueError) as e:
        line = "demo: the built-in MQTT broker's settings could not be read (%s)" % e
    print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
