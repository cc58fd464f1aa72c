#!/usr/bin/python3
"""The bytes the door sends a caller over a slow line: QUORVEX as a door on
127.0.0.1, reached through a proxy that carries the door's bytes to the
caller at a given bit rate (ten bits a byte, as a modem does), and a telnet
caller that agrees to everything and reports its window. For each window
size: the bytes and seconds until the title is shown and the line is
quiet, then the same for the main screen after a key, and how often each
screen's text was sent (a screen drawn twice shows it twice).
    bench/door_link.py path/to/quorvex [bits-per-second] [rows...]
Nothing is asserted; the figures are printed. Everything stays in a
scratch directory that goes."""
import os, shutil, socket, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import door  # noqa: E402  (the e2e door test's caller and screen model)

QUIET = 1.5  # seconds without a byte: the screen is finished
RULE = b"\xcd" * 60  # the double rule of a window's top or bottom edge, in code page 437


class SlowLink:
    """A TCP proxy on 127.0.0.1: the caller's bytes go through at once, the
    door's at `bps` bits a second."""

    def __init__(self, door_side, bps):
        self.bps, self.door_side = bps, door_side
        self.sent = 0
        self.last_byte = time.monotonic()
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.caller_side = socket.create_connection(listener.getsockname())
        self.far, _ = listener.accept()
        listener.close()
        for args in ((self.far, door_side, False), (door_side, self.far, True)):
            threading.Thread(target=self.carry, args=args, daemon=True).start()

    def carry(self, source, sink, slow):
        chunk = max(1, self.bps // 100) if slow else 65536  # 10 ms of the line at a time
        try:
            while True:
                data = source.recv(chunk)
                if not data:
                    break
                if slow:
                    time.sleep(len(data) * 10 / self.bps)
                    self.sent += len(data)
                    self.last_byte = time.monotonic()
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def run(quorvex, bps, rows):
    scratch = tempfile.mkdtemp()
    try:
        d = os.path.join(scratch, "files")
        os.makedirs(d)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        board_client = socket.create_connection(listener.getsockname())
        board_side, _ = listener.accept()
        listener.close()
        fd = board_side.fileno()
        drop = os.path.join(scratch, "door32.sys")
        with open(drop, "wb") as f:
            f.write(b"\r\n".join(x.encode() for x in (
                "2", str(fd), str(bps), "Bench Board", "1", "Sys Op", "sysop", "255", "60", "1",
                "1")) + b"\r\n")
        process = subprocess.Popen([quorvex, "-C", d, "--door32", drop], pass_fds=(fd,),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=dict(os.environ, LANG="C"))
        board_side.close()
        link = SlowLink(board_client, bps)
        c = door.Caller(link.caller_side, rows=rows)
        start = time.monotonic()

        def screen(text):
            begun, before, raw_before = time.monotonic(), link.sent, len(c.raw)
            while not c.shows(text) or time.monotonic() - link.last_byte < QUIET:
                if time.monotonic() - begun > 600:
                    raise SystemExit("the screen never showed %r" % text)
                c.pump(0.05)
            # Each long run of the double rule is one border row of the screen drawn.
            return link.sent - before, link.last_byte - begun, c.raw[raw_before:].count(RULE)

        title_bytes, title_s, title_rules = screen("Press any key to continue...")
        title_s = link.last_byte - start
        c.type(b"x")
        main_bytes, main_s, main_rules = screen("(Quit)")
        c.type(door.F[10])
        process.wait(60)
        print("80x%d at %d bit/s: title %6d bytes %5.1f s (%d border rows drawn), "
              "main screen %6d bytes %5.1f s (%d border rows drawn), screen cleared %d times" % (
                  rows, bps, title_bytes, title_s, title_rules, main_bytes, main_s, main_rules,
                  c.raw.count(b"\x1b[2J")))
        sys.stdout.flush()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    program = os.path.abspath(sys.argv[1])
    rate = int(sys.argv[2]) if len(sys.argv) > 2 else 9600
    for r in [int(x) for x in sys.argv[3:]] or [25, 24]:
        run(program, rate, r)
