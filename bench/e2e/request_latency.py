"""Prints how long a copied address takes to reach the SMTP server: from the moment the test
starts putting the address on the clipboard to the end of the mail's DATA at a server on
loopback, for the real Tarnwick.Exe under wine. A benchmark that prints figures, not a test.

  cd tests/e2e && TARNWICK_PROGRAM=../../build/program/Tarnwick python3 ../../bench/e2e/request_latency.py [N]
"""

import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))

from harness import (ANSI, READY_SETTINGS, TIMEOUT, Session, SmtpCapture,  # noqa: E402
                     wait_until)

SERVERS = b"[pages-robot@example.org]\r\nType=0\r\nSubject=\r\nverbPagesHttp=send\r\n"


def main() -> int:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 25
    session = Session("bench-latency").start()
    try:
        smtp = SmtpCapture(session.processes, session.dir / "smtp").start()
        settings = {section: dict(values) for section, values in READY_SETTINGS.items()}
        settings["Servers"] = {"SMTP": smtp.address, "HTTPPages": "pages-robot@example.org",
                               "HTTPBinary": "", "FTP": ""}
        settings["General"].update({"Confirm": "2", "CheckHistory": "0"})
        program = session.new_program()
        session.write_ini(settings)
        (session.ini_path.parent / "Test Message.Flg").write_bytes(b" ")
        program.path("uservers.da2").write_bytes(SERVERS)
        program.path("Suggest.Ini").write_bytes(b"[Servers]\r\nUsed=1\r\n")  # no advice questions
        program.start("/s")
        program.wait_started()

        def data_times():
            return [e["at"] for e in smtp.events() if e["command"] == "DATA"]

        def helo_times():
            return [e["at"] for e in smtp.events() if e["command"] in ("HELO", "EHLO")]

        latencies = []
        dialogue = []  # HELO to the end of DATA: the SMTP part alone
        for n in range(count + 1):
            before = len(data_times())
            started = time.time()
            session.display.set_clipboard(f"http://example.com/latency/{n}.html".encode(ANSI))
            wait_until(lambda: len(data_times()) > before, TIMEOUT, "the mail")
            if n:  # the first request warms up wine's network stack
                latencies.append((data_times()[before] - started) * 1000)
                dialogue.append((data_times()[before] - helo_times()[before]) * 1000)
            time.sleep(0.3)
        program.stop()
        smtp.stop()
    finally:
        session.stop()

    latencies.sort()
    print(f"clipboard change to end of DATA, {len(latencies)} requests under wine, ms")
    print(f"  median {statistics.median(latencies):.1f}  min {latencies[0]:.1f}  "
          f"p90 {latencies[int(len(latencies) * 0.9) - 1]:.1f}  max {latencies[-1]:.1f}  (goal <= 30)")
    print(f"  of which HELO to end of DATA: median {statistics.median(dialogue):.1f}")
    print("  (from the moment the test starts xclip to take the clipboard)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
