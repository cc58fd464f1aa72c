#!/usr/bin/python3
"""QUORVEX as a board's door, with no board: a listener on 127.0.0.1 stands
in for it, accepts a telnet client, writes a door32.sys naming the accepted
socket, which the program inherits, and the client renders what it receives
on a code page 437 ANSI-BBS screen model (pyte, with the immediate wrap of
the last column, counting scrolls). Usage: door.py QUORVEX CASE; the cases
are at the end. Everything stays in a scratch directory that goes."""
import fcntl, os, pty, select, shutil, signal, socket, struct, subprocess, sys, tempfile, termios, time
import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31
IS, SEND = 0, 1
REFUSES, SILENT = "refuses", "silent"  # a caller's ways of not naming its terminal
LEFT, HOME = b"\x1b[D", b"\x1b[H"
LIMIT = 20  # seconds for any state to come
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
F = {n: b"\x1b[%d~" % c for n, c in zip(range(1, 11), (11, 12, 13, 14, 15, 17, 18, 19, 20, 21))}


class BbsScreen(pyte.Screen):
    """Writing the last column moves to the next line at once (as ANSI-BBS
    terminals do while autowrap is on), so writing the bottom-right cell
    scrolls the screen."""

    scrolls = 0

    def draw(self, text):
        for ch in text:
            super().draw(ch)
            if self.cursor.x >= self.columns and pyte.modes.DECAWM in self.mode:
                self.carriage_return()
                self.linefeed()

    def index(self):
        if self.cursor.y == self.margins.bottom if self.margins else self.cursor.y == self.lines - 1:
            self.scrolls += 1
        super().index()


COLOURS = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5, "brown": 6, "white": 7}


def attribute(ch):
    fg = COLOURS.get(ch.fg, 7) + (8 if ch.bold else 0)
    bg = COLOURS.get(ch.bg, 0)
    return (0x80 if getattr(ch, "blink", False) else 0) | bg << 4 | fg


class Caller:
    """The terminal program at the far end: renders what comes, answers
    telnet as it is told to (negotiate: agree to all, report the window's
    size and name the terminal_type, or refuse to name it, or agree and
    never name it; else nothing)."""

    def __init__(self, sock, rows=25, columns=80, negotiate=True, telnet=True,
                 terminal_type="XTERM"):
        self.sock, self.negotiate, self.telnet = sock, negotiate, telnet
        self.terminal_type = terminal_type
        self.screen = BbsScreen(columns, rows)
        self.stream = pyte.Stream(self.screen)
        self.rows, self.columns = rows, columns
        self.pending = b""
        self.raw = b""
        self.closed = False

    def pump(self, timeout=0.05):
        r, _, _ = select.select([self.sock], [], [], timeout)
        if not r:
            return
        data = self.sock.recv(65536) if hasattr(self.sock, "recv") else os.read(self.sock, 65536)
        if not data:
            self.closed = True
            return
        self.raw += data
        self.feed(data)

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        out = bytearray()
        i = 0
        while i < len(data):
            b = data[i]
            if b != IAC or not self.telnet:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(data):
                self.pending = data[i:]
                break
            c = data[i + 1]
            if c == IAC:
                out.append(IAC)
                i += 2
            elif c in (WILL, WONT, DO, DONT):
                if i + 2 >= len(data):
                    self.pending = data[i:]
                    break
                self.answer(c, data[i + 2])
                i += 3
            elif c == SB:
                end = data.find(bytes([IAC, SE]), i)
                if end < 0:
                    self.pending = data[i:]
                    break
                if data[i + 2:end] == bytes([TTYPE, SEND]) and self.negotiate:
                    if self.terminal_type not in (REFUSES, SILENT):
                        self.send_raw(bytes([IAC, SB, TTYPE, IS]) + self.terminal_type.encode()
                                      + bytes([IAC, SE]))
                i = end + 2
            else:
                i += 2
        self.stream.feed(bytes(out).decode("cp437"))

    def answer(self, verb, option):
        if not self.negotiate:
            return
        if verb == DO and option == TTYPE and self.terminal_type == REFUSES:
            self.send_raw(bytes([IAC, WONT, option]))
        elif verb == DO:
            self.send_raw(bytes([IAC, WILL, option]))
            if option == NAWS:
                self.send_size()
        elif verb == WILL:
            self.send_raw(bytes([IAC, DO, option]))

    def send_size(self):
        def doubled(n):
            return bytes(b for x in struct.pack(">H", n) for b in ([x, x] if x == IAC else [x]))
        self.send_raw(bytes([IAC, SB, NAWS]) + doubled(self.columns) + doubled(self.rows) + bytes([IAC, SE]))

    def send_raw(self, data):
        if hasattr(self.sock, "sendall"):
            self.sock.sendall(data)
        else:
            os.write(self.sock, data)

    def type(self, data):
        if self.telnet:
            data = data.replace(b"\xff", b"\xff\xff")
        self.send_raw(data)

    def type_split(self, pieces, apart_ms):
        """One key's bytes in pieces, apart_ms between them, as a client or
        a proxy that sends them in packets of their own does."""
        for n, piece in enumerate(pieces):
            if n:
                end = time.monotonic() + apart_ms / 1000
                while time.monotonic() < end:  # what comes meanwhile is rendered
                    self.pump(max(0, end - time.monotonic()))
            self.type(piece)

    def wait_for_row(self, text):
        """A row that holds text and blanks after it."""
        end = time.monotonic() + LIMIT
        while time.monotonic() < end:
            if any(row.rstrip().endswith(text) for row in self.rows_text()):
                return
            self.pump()
        fail("no row ended in %r:\n%s" % (text, "\n".join(self.rows_text())))

    def rows_text(self):
        return ["".join(self.screen.buffer[r][c].data for c in range(self.columns)) for r in range(self.rows)]

    def shows(self, text):
        return any(text in row for row in self.rows_text())

    def wait_for(self, text):
        end = time.monotonic() + LIMIT
        while time.monotonic() < end:
            if self.shows(text):
                # what came with it is drawn too
                self.pump(0.2)
                return
            self.pump()
        fail("the screen did not show %r:\n%s" % (text, "\n".join(self.rows_text())))

    def same_as(self, name, first_row=0):
        """The screen, cell for cell, as the headless host draws it
        (doc/screens/NAME.txt, which a test keeps current)."""
        lines = open(os.path.join(ROOT, "doc", "screens", name + ".txt"), encoding="utf-8").read().split("\n")
        text, attrs = lines[:25], lines[26:51]
        for r in range(self.rows):
            pc = first_row + r
            for c in range(80):
                cell = self.screen.buffer[r][c]
                want_ch = text[pc][c]
                want_attr = int(attrs[pc][2 * c:2 * c + 2], 16)
                got_ch = cell.data if cell.data != "\xa0" else " "
                if got_ch != want_ch or attribute(cell) != want_attr:
                    fail("%s: row %d column %d shows %r %02X, the PC %r %02X\n%s" % (
                        name, pc + 1, c + 1, got_ch, attribute(cell), want_ch, want_attr,
                        "\n".join(self.rows_text())))
        if self.screen.scrolls:
            fail("%s: the screen scrolled %d times" % (name, self.screen.scrolls))


RULE = b"\xcd" * 60  # the double rule of a window's edge, in code page 437


def drawn_once(c, name, since, rules):
    """What came since byte `since` draws the screen once: no more than its
    `rules` window edges, and no clearing but the two of the start."""
    sent = c.raw[since:].count(RULE)
    if sent > rules:
        fail("%s: %d window edges sent, the screen has %d: drawn more than once" % (
            name, sent, rules))
    if c.raw.count(b"\x1b[2J") != 2:
        fail("%s: the screen was cleared %d times" % (name, c.raw.count(b"\x1b[2J")))


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Door:
    def __init__(self, quorvex, scratch, minutes=60, rows=25, negotiate=True, stdio=False,
                 extra=(), terminal_type="XTERM"):
        self.dir = os.path.join(scratch, "files")
        os.makedirs(self.dir, exist_ok=True)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = socket.create_connection(listener.getsockname())
        board_side, _ = listener.accept()
        listener.close()
        fd = board_side.fileno()
        drop = os.path.join(scratch, "door32.sys")
        with open(drop, "wb") as f:
            f.write(b"\r\n".join(x.encode() for x in (
                "2", str(fd), "115200", "Test Board", "1", "Sys Op", "sysop", "255", str(minutes),
                "1", "1")) + b"\r\n")
        args = [quorvex, "-C", self.dir] + list(extra)
        if not stdio:
            args += ["--door32", drop]
        env = dict(os.environ, LANG="C", TERM="dumb")
        self.stderr = open(os.path.join(scratch, "stderr"), "wb")
        io = fd if stdio else subprocess.DEVNULL
        self.process = subprocess.Popen(args, pass_fds=(fd,), stdin=io, stdout=io,
                                        stderr=self.stderr, env=env)
        board_side.close()
        self.caller = Caller(client, rows=rows, negotiate=negotiate, terminal_type=terminal_type)

    def exit_status(self):
        end = time.monotonic() + LIMIT * 5
        while time.monotonic() < end:
            if not self.caller.closed:
                self.caller.pump(0.05)
            status = self.process.poll()
            if status is not None:
                return status
            time.sleep(0.01) if self.caller.closed else None
        self.process.kill()
        fail("the program did not end")


def through_the_workflow(c, message_lines):
    c.type(F[1])
    c.wait_for("<A>ppend to old files or <O>ver-write them ?")
    c.type(b"a\r")
    c.wait_for("You have selected Append Thank You")
    c.type(b"x")
    c.type(F[2])
    c.wait_for("<Enter Text>")
    for line in message_lines:
        c.type(line + b"\r")
    c.type(b"\r")
    c.wait_for("Are you sure (y/n) ?")
    c.type(b"y\r")
    c.type(F[3])
    c.wait_for("How many users do you have ?")
    c.type(b"3\r")
    c.type(F[4])


def wait_for_file(path):
    end = time.monotonic() + LIMIT
    while time.monotonic() < end:
        if os.path.exists(path):
            return
        time.sleep(0.05)
    fail(path + " was not written")


def batch_files(quorvex, scratch, message_utf8):
    d = os.path.join(scratch, "batch")
    os.makedirs(d)
    msg = os.path.join(scratch, "message.txt")
    with open(msg, "wb") as f:
        f.write(message_utf8)
    subprocess.run([quorvex, "-q", "-C", d, "--users", "3", "--append", "--message", msg],
                   check=True, env=dict(os.environ, LANG="C.UTF-8"))
    return d


def case_screens_and_files(quorvex, scratch, rows=25, negotiate=True, stdio=False):
    door = Door(quorvex, scratch, rows=rows, negotiate=negotiate, stdio=stdio)
    c = door.caller
    if not negotiate:
        rows = 24  # nothing said of the size: 80x24
        c.screen.resize(24, 80)
        c.rows = 24
    c.wait_for("Press any key to continue...")
    c.same_as("title", first_row=0)
    drawn_once(c, "title", 0, 4 if rows == 25 else 3)  # rows 1, 13, 22 and 25 have edges
    title_end = len(c.raw)
    c.type(b"x")
    c.wait_for("(Quit)")
    c.same_as("main")
    drawn_once(c, "main", title_end, 2)
    # Typed code page 437 characters: é is 82h, £ 9Ch, ░ B0h.
    through_the_workflow(c, [b"Caf\x82 \x9c5", b"\xb0 end"])
    wait_for_file(os.path.join(door.dir, "3.bbs"))
    c.type(F[10])
    status = door.exit_status()
    if status != 0:
        fail("F10 ended the door with %d" % status)
    if c.screen.scrolls:
        fail("the screen scrolled %d times" % c.screen.scrolls)
    batch = batch_files(quorvex, scratch, "Café £5\n░ end\n".encode())
    for n in (1, 2, 3):
        a = open(os.path.join(door.dir, "%d.bbs" % n), "rb").read()
        b = open(os.path.join(batch, "%d.bbs" % n), "rb").read()
        if a != b:
            fail("%d.bbs differs from batch mode's" % n)


def case_carrier_loss(quorvex, scratch):
    door = Door(quorvex, scratch)
    door.caller.wait_for("Press any key to continue...")
    door.caller.sock.close()
    door.caller.closed = True
    status = door.exit_status()
    if status != 129:
        fail("carrier loss ended the door with %d, not 129" % status)


def case_bad_drop_file(quorvex, scratch):
    drop = os.path.join(scratch, "door32.sys")
    with open(drop, "w") as f:
        f.write("2\r\n-1\r\n")
    p = subprocess.run([quorvex, "--door32", drop], capture_output=True, timeout=LIMIT,
                       stdin=subprocess.DEVNULL)
    lines = p.stderr.decode().strip().split("\n")
    if p.returncode != 2 or len(lines) != 1 or "door32.sys" not in lines[0]:
        fail("a drop file that makes no sense: status %d, %r" % (p.returncode, p.stderr))


def case_pty_pc3(quorvex, scratch):
    d = os.path.join(scratch, "files")
    os.makedirs(d)
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, LANG="C", TERM="pc3")
    env.pop("LC_ALL", None)
    process = subprocess.Popen([quorvex, "-C", d], stdin=slave, stdout=slave, stderr=slave,
                               env=env, start_new_session=True)
    os.close(slave)
    c = Caller(master, telnet=False)
    c.wait_for("Press any key to continue...")
    c.same_as("title")
    c.type(b"x")
    c.wait_for("(Quit)")
    c.same_as("main")
    c.type(F[10])
    end = time.monotonic() + LIMIT
    while process.poll() is None and time.monotonic() < end:
        try:
            c.pump()
        except OSError:
            break
    if process.wait(LIMIT) != 0:
        fail("F10 ended the pty run with %d" % process.returncode)
    os.close(master)


def edit_a_line(c, backspace_leaves):
    """abcdef, Left twice and 7Fh on the message's first line: Backspace
    leaves abcef, Del abcdf."""
    c.wait_for("Press any key to continue...")
    c.type(b"x")
    c.wait_for("(Quit)")
    c.type(F[2])
    c.wait_for("<Enter Text>")
    c.type(b"abcdef")
    c.wait_for_row("abcdef")
    c.type(LEFT + LEFT + b"\x7f")
    c.wait_for_row("# 1 " + backspace_leaves)


def case_backspace(quorvex, scratch, terminal_type, backspace_leaves):
    door = Door(quorvex, scratch, terminal_type=terminal_type)
    edit_a_line(door.caller, backspace_leaves)


def case_pty_backspace(quorvex, scratch):
    d = os.path.join(scratch, "files")
    os.makedirs(d)
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, LANG="C", TERM="pc3")
    env.pop("LC_ALL", None)
    process = subprocess.Popen([quorvex, "-C", d], stdin=slave, stdout=slave, stderr=slave,
                               env=env, start_new_session=True)
    os.close(slave)
    try:
        edit_a_line(Caller(master, telnet=False), "abcef")
    finally:
        process.kill()
        process.wait(LIMIT)
        os.close(master)


def case_split_keys(quorvex, scratch, apart_ms):
    """F2 and Home with their bytes apart_ms apart."""
    door = Door(quorvex, scratch)
    c = door.caller
    c.wait_for("Press any key to continue...")
    c.type(b"x")
    c.wait_for("(Quit)")
    c.type_split([b"\x1b", F[2][1:]], apart_ms)
    c.wait_for("<Enter Text>")
    c.type(b"abc")
    c.wait_for_row("abc")
    c.type_split([b"\x1b", HOME[1:2], HOME[2:]], apart_ms)
    c.type(b"X")
    c.wait_for_row("# 1 Xbc")  # typed over the a, at the start of the line


def case_typed_during_the_wait(quorvex, scratch):
    """A key typed while the first screen waits for the caller's terminal
    type (which this caller never says) is kept: it takes the caller past
    the title."""
    door = Door(quorvex, scratch, terminal_type=SILENT)
    c = door.caller
    c.type(b"x")
    c.wait_for("(Quit)")
    c.same_as("main")


def case_sco_keys(quorvex, scratch, terminal_type, extra=()):
    """The SCO function keys, as the terminal type or --sco-keys asks: F2 is
    CSI N, F10 CSI V."""
    door = Door(quorvex, scratch, terminal_type=terminal_type, extra=extra)
    c = door.caller
    c.wait_for("Press any key to continue...")
    c.type(b"x")
    c.wait_for("(Quit)")
    c.type(b"\x1b[N")
    c.wait_for("<Enter Text>")
    c.type(b"hi\r\r")
    c.wait_for("Are you sure (y/n) ?")
    c.type(b"y\r")
    c.wait_for_row("# 1 hi")
    c.type(b"\x1b[V")
    status = door.exit_status()
    if status != 0:
        fail("F10 (CSI V) ended the door with %d" % status)


CASES = {
    "screens_and_files": case_screens_and_files,
    "rows_24": lambda q, s: case_screens_and_files(q, s, rows=24),
    "negotiates_nothing": lambda q, s: case_screens_and_files(q, s, negotiate=False),
    "stdio_socket": lambda q, s: case_screens_and_files(q, s, stdio=True),
    "carrier_loss": case_carrier_loss,
    "bad_drop_file": case_bad_drop_file,
    "pty_pc3": case_pty_pc3,
    # 7Fh is Backspace but for the terminals known to send it for Del.
    "backspace_7f_xterm": lambda q, s: case_backspace(q, s, "XTERM", "abcef"),
    "backspace_7f_type_refused": lambda q, s: case_backspace(q, s, REFUSES, "abcef"),
    "backspace_7f_type_never_said": lambda q, s: case_backspace(q, s, SILENT, "abcef"),
    "delete_7f_syncterm": lambda q, s: case_backspace(q, s, "syncterm", "abcdf"),
    "backspace_7f_pty_pc3": case_pty_backspace,
    "typed_during_the_first_wait": case_typed_during_the_wait,
    "keys_split_40ms": lambda q, s: case_split_keys(q, s, 40),
    "keys_split_100ms": lambda q, s: case_split_keys(q, s, 100),
    "sco_keys_scoansi": lambda q, s: case_sco_keys(q, s, "scoansi"),
    "sco_keys_option": lambda q, s: case_sco_keys(q, s, "XTERM", ["--sco-keys"]),
}

if __name__ == "__main__":
    quorvex, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    scratch = tempfile.mkdtemp()
    try:
        CASES[case](quorvex, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("PASS: door " + case)
