"""aiosmtpd with smtp_capture.CaptureHandler behind TLS, for test_tls (see tls_support).

    python3 -m tls_smtp_server --port N --spool DIR --cert PEM --key PEM
        --mode starttls|implicit [--user NAME --password SECRET]

starttls: STARTTLS is offered and required before any other command but EHLO/QUIT.
implicit: the listening socket speaks TLS from the first byte.
With --user, AUTH PLAIN and LOGIN are offered after TLS, only that pair signs in, and MAIL
needs a sign-in. Every AUTH attempt is added to events.jsonl as {"command": "AUTH",
"argument": [mechanism, login], "reply": "235"/"535"}. The file "ready" appears in the spool
once the server listens.
"""

import argparse
import asyncio
import json
import os
import ssl
from pathlib import Path

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

import smtp_capture


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--spool", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--mode", choices=["starttls", "implicit"], required=True)
    parser.add_argument("--user")
    parser.add_argument("--password")
    args = parser.parse_args()

    os.environ[smtp_capture.SPOOL_ENV] = args.spool
    spool = Path(args.spool)
    handler = smtp_capture.CaptureHandler()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode("utf-8", "replace") == args.user
              and auth_data.password.decode("utf-8", "replace") == args.password)
        login = (auth_data.login.decode("utf-8", "replace")
                 if isinstance(auth_data, LoginPassword) else None)
        with open(spool / smtp_capture.EVENTS_FILE, "a") as f:
            f.write(json.dumps({"command": "AUTH", "argument": [mechanism, login],
                                "reply": "235" if ok else "535", "peer": None}) + "\n")
        # handled=False: aiosmtpd itself answers 235 or 535.
        return AuthResult(success=ok, handled=False)

    # With implicit TLS the whole connection is encrypted; aiosmtpd's own TLS test only
    # knows STARTTLS, so it is asked for there alone.
    options = {"auth_require_tls": args.mode == "starttls"}
    if args.user:
        options.update(authenticator=authenticator, auth_required=True)
    if args.mode == "starttls":
        options.update(tls_context=context, require_starttls=True)

    def factory():
        return SMTP(handler, hostname="tls.test", **options)

    async def serve():
        server = await asyncio.get_running_loop().create_server(
            factory, host="127.0.0.1", port=args.port,
            ssl=context if args.mode == "implicit" else None)
        (spool / "ready").write_text("ready")
        async with server:
            await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
