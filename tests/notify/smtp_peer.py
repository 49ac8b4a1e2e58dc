#!/usr/bin/python3
"""A small SMTP server for tests (Debian python3-aiosmtpd).

  smtp_peer.py --port N --out MESSAGES.jsonl --ready FILE
               [--user U --password P] [--cert C --key K] [--reject]

With --cert/--key the server offers STARTTLS and accepts a login only over
TLS; without them logins are accepted in plain text. With --user a login is
required (AUTH LOGIN and PLAIN). --reject answers every message with 554.
Each accepted (or rejected) message is appended to --out as one JSON line:
{"from", "to", "data", "tls", "login", "accepted"}.
"""

import argparse
import json
import signal
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--ready", required=True)
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--reject", action="store_true")
    args = ap.parse_args()

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            auth = session.auth_data
            login = auth.login.decode() if isinstance(auth, LoginPassword) else None
            with open(args.out, "a", encoding="utf-8") as f:
                f.write(json.dumps({
                    "from": envelope.mail_from,
                    "to": envelope.rcpt_tos,
                    "data": envelope.content.decode("utf-8", "replace"),
                    "tls": session.ssl is not None,
                    "login": login,
                    "accepted": not args.reject,
                }) + "\n")
            return "554 rejected by the test" if args.reject else "250 OK"

    def authenticator(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user \
                and auth_data.password.decode() == args.password:
            return AuthResult(success=True, auth_data=auth_data)
        return AuthResult(success=False, handled=False)

    kwargs = {}
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        kwargs.update(tls_context=context, require_starttls=False, auth_require_tls=True)
    else:
        kwargs.update(auth_require_tls=False)
    if args.user:
        kwargs.update(authenticator=authenticator, auth_required=True)
    controller = Controller(Handler(), hostname="127.0.0.1", port=args.port, **kwargs)
    controller.start()
    with open(args.ready, "w") as f:
        f.write("ready\n")
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    try:
        while True:
            time.sleep(1)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
