"""A mail server for the tests, on the loopback only: STARTTLS with the given certificate,
a login required before mail, each message taken written whole to a folder, one recipient
refused with 550, and it goes away after a given number of messages or when left idle.

usage: smtp_server.py FOLDER CERT KEY LOGIN PASSWORD [--refuse ADDRESS] [--stop-after N]

Prints the port it listens on as its first line.
"""

import argparse
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword, SMTP


def main():
    parser = argparse.ArgumentParser()
    for name in ("folder", "cert", "key", "login", "password"):
        parser.add_argument(name)
    parser.add_argument("--refuse", default="")
    parser.add_argument("--stop-after", type=int, default=0)
    parser.add_argument("--idle", type=float, default=120.0)
    args = parser.parse_args()

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    state = {"taken": 0, "last": time.monotonic()}

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            state["last"] = time.monotonic()
            if address.lower() == args.refuse.lower():
                return "550 5.1.1 <%s>: no such mailbox here" % address
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            state["last"] = time.monotonic()
            state["taken"] += 1
            number = state["taken"]
            path = os.path.join(args.folder, "message-%03d.eml" % number)
            with open(path + ".part", "wb") as out:
                out.write(envelope.original_content)
            with open(path + ".envelope", "w") as out:
                out.write("%s\n%s\n%s\n" % (envelope.mail_from, " ".join(envelope.rcpt_tos),
                                            session.authenticated and "authenticated" or ""))
            os.rename(path + ".part", path)
            if args.stop_after and number >= args.stop_after:
                # Gone for every later client: the listening socket closes now, this
                # session still gets its reply.
                controller.server.close()
            return "250 2.0.0 Ok: queued as TEST%03d" % number

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and
              auth_data.login.decode() == args.login and
              auth_data.password.decode() == args.password)
        return AuthResult(success=ok)

    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = Controller(Handler(), hostname="127.0.0.1", port=port,
                            tls_context=context, require_starttls=True,
                            auth_required=True, auth_require_tls=True,
                            authenticator=authenticator, server_hostname="localhost")
    controller.start()
    print(port, flush=True)
    try:
        while True:
            time.sleep(0.05)
            if args.stop_after and state["taken"] >= args.stop_after:
                time.sleep(0.5)
                break
            if time.monotonic() - state["last"] > args.idle:
                break
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
