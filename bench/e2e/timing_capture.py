"""The capture server's handler with exact timestamps, for the latency benchmark.

smtp_capture.CaptureHandler stamps a command after its own work (for DATA: after writing the
mail and syncing it to disk). This handler also appends to timing.jsonl, in the spool folder,
the moment each command reached it, before any work: for DATA that is the moment the mail's
end had come in.
"""

import json
import time

from smtp_capture import CaptureHandler

TIMING_FILE = "timing.jsonl"


class TimingHandler(CaptureHandler):
    def _stamp(self, command: str) -> None:
        with open(self.spool / TIMING_FILE, "a") as f:
            f.write(json.dumps({"command": command, "at": time.time()}) + "\n")

    async def handle_HELO(self, server, session, envelope, hostname):
        self._stamp("HELO")
        return await super().handle_HELO(server, session, envelope, hostname)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        self._stamp("EHLO")
        return await super().handle_EHLO(server, session, envelope, hostname, responses)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self._stamp("MAIL")
        return await super().handle_MAIL(server, session, envelope, address, mail_options)

    async def handle_DATA(self, server, session, envelope):
        self._stamp("DATA")
        return await super().handle_DATA(server, session, envelope)

    async def handle_QUIT(self, server, session, envelope):
        self._stamp("QUIT")
        return await super().handle_QUIT(server, session, envelope)
