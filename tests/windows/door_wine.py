#!/usr/bin/python3
"""quorvex.exe as a board's DOOR32 door under Wine: a small Windows board
(door_board.exe) listens on 127.0.0.1, accepts the caller, writes the
door32.sys naming the accepted socket and starts the door with its handle
inherited. The caller is the Linux door tests' (tests/e2e/door.py), and so
are the screens and files asserted. Usage:
  door_wine.py WINE-RUN DOOR_BOARD.EXE QUORVEX.EXE LINUX-QUORVEX|- CASE
(with -, the files are compared with quorvex.exe's batch mode). Everything
stays in a scratch directory that goes."""
import os, shutil, socket, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
import door  # noqa: E402
from door import Caller, F, LIMIT, fail, through_the_workflow, wait_for_file  # noqa: E402

WINE_ENV = dict(os.environ, LANG="en_US.UTF-8")


def windows_path(path):
    """A Linux path as Wine's programs name it: drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineDoor:
    """door_board.exe and the door it starts, in `scratch`, with the caller
    connected to it."""

    def __init__(self, wine_run, board, quorvex, scratch, how="socket", minutes=60, rows=25,
                 negotiate=True, telnet=True, extra=()):
        self.scratch = scratch
        self.dir = os.path.join(scratch, "files")
        os.makedirs(self.dir, exist_ok=True)
        args = [wine_run, board, how] + ([str(minutes)] if how == "socket" else [])
        args += [windows_path(quorvex), "-C", "files"] + list(extra)
        self.stderr = open(os.path.join(scratch, "stderr"), "wb")
        self.process = subprocess.Popen(args, cwd=scratch, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=self.stderr, env=WINE_ENV)
        self.caller = None
        if how != "socket":
            return
        port = self.process.stdout.readline().strip()
        if not port.isdigit():
            self.process.kill()
            self.process.wait()
            fail("the board said no port: %r, %r" % (port, self.errors()))
        client = socket.create_connection(("127.0.0.1", int(port)), timeout=LIMIT)
        client.settimeout(None)
        self.caller = Caller(client, rows=rows, negotiate=negotiate, telnet=telnet)

    def errors(self):
        self.stderr.flush()
        return open(os.path.join(self.scratch, "stderr"), "rb").read().decode(errors="replace")

    def exit_status(self):
        end = time.monotonic() + LIMIT * 5
        while time.monotonic() < end:
            if self.caller and not self.caller.closed:
                self.caller.pump(0.05)
            else:
                time.sleep(0.02)
            status = self.process.poll()
            if status is not None:
                return status
        self.process.kill()
        self.process.wait()
        fail("the door did not end")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.caller and not self.caller.closed:
            self.caller.sock.close()
        self.process.stdout.close()
        self.stderr.close()


def batch_files(batch, scratch, message_utf8):
    """The files batch mode writes for the same message: the Linux build's,
    or quorvex.exe's under Wine."""
    d = os.path.join(scratch, "batch")
    os.makedirs(d)
    with open(os.path.join(scratch, "message.txt"), "wb") as f:
        f.write(message_utf8)
    args = ["-q", "-C", "batch", "--users", "3", "--append", "--message", "message.txt"]
    env = dict(os.environ, LANG="C.UTF-8") if len(batch) == 1 else WINE_ENV
    subprocess.run(batch + args, cwd=scratch, check=True, env=env, stdin=subprocess.DEVNULL,
                   timeout=LIMIT * 3)
    return d


def case_screens_and_files(ctx, scratch, rows=25, negotiate=True, raw=False):
    d = WineDoor(*ctx["door"], scratch, rows=rows, negotiate=negotiate and not raw,
                 telnet=not raw, extra=["--raw"] if raw else [])
    try:
        c = d.caller
        if not negotiate or raw:
            c.screen.resize(24, 80)
            c.rows = 24
        c.wait_for("Press any key to continue...")
        c.same_as("title")
        c.type(b"x")
        c.wait_for("(Quit)")
        c.same_as("main")
        # Typed code page 437 characters: é is 82h, £ 9Ch, ░ B0h.
        through_the_workflow(c, [b"Caf\x82 \x9c5", b"\xb0 end"])
        wait_for_file(os.path.join(d.dir, "3.bbs"))
        c.type(F[10])
        status = d.exit_status()
        if status != 0:
            fail("F10 ended the door with %d: %s" % (status, d.errors()))
        if c.screen.scrolls:
            fail("the screen scrolled %d times" % c.screen.scrolls)
        if raw and bytes([door.IAC]) in c.raw:
            fail("telnet on a plain line: %r" % c.raw[:200])
    finally:
        d.close()
    batch = batch_files(ctx["batch"], scratch, "Café £5\n░ end\n".encode())
    for n in (1, 2, 3):
        a = open(os.path.join(d.dir, "%d.bbs" % n), "rb").read()
        b = open(os.path.join(batch, "%d.bbs" % n), "rb").read()
        if a != b:
            fail("%d.bbs differs from batch mode's:\n%r\n%r" % (n, a, b))


def case_ends(ctx, scratch, minutes, hang_up, want):
    d = WineDoor(*ctx["door"], scratch, minutes=minutes)
    try:
        d.caller.wait_for("Press any key to continue...")
        if hang_up:
            d.caller.sock.close()
            d.caller.closed = True
        status = d.exit_status()
        if status != want:
            fail("the door ended with %d, not %d: %s" % (status, want, d.errors()))
    finally:
        d.close()


def case_no_socket(ctx, scratch):
    """Line 2 an open file's handle, or a number with no handle: one line, 2."""
    for how in ("file", "none"):
        d = WineDoor(*ctx["door"], scratch, how=how)
        try:
            status = d.exit_status()
            lines = d.errors().strip().split("\n")
        finally:
            d.close()
        if status != 2 or len(lines) != 1 or \
                "door32.sys: line 2 (socket handle) is " not in lines[0] or \
                "which is not an open socket of this program" not in lines[0]:
            fail("line 2 %s: status %d, %r" % (how, status, lines))


CASES = {
    "screens_and_files": case_screens_and_files,
    "rows_24": lambda ctx, s: case_screens_and_files(ctx, s, rows=24),
    "negotiates_nothing": lambda ctx, s: case_screens_and_files(ctx, s, negotiate=False),
    "raw": lambda ctx, s: case_screens_and_files(ctx, s, raw=True),
    "carrier_loss": lambda ctx, s: case_ends(ctx, s, 60, True, 129),
    "time_limit": lambda ctx, s: case_ends(ctx, s, 1, False, 143),
    "no_socket": case_no_socket,
}

if __name__ == "__main__":
    wine_run, board, quorvex, linux, case = sys.argv[1:6]
    wine_run, board = os.path.abspath(wine_run), os.path.abspath(board)
    ctx = {"door": (wine_run, board, os.path.abspath(quorvex)),
           "batch": [os.path.abspath(linux)] if linux != "-" else [wine_run, os.path.abspath(quorvex)]}
    scratch = tempfile.mkdtemp()
    try:
        CASES[case](ctx, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("PASS: door under Wine " + case)
