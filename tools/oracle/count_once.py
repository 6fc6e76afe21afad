"""Checks the count-once mode on random boards over several runs.

For each seed a random board is written twice. In the first copy the caller
logs grow from run to run at random places (a call in progress at the end,
a door open at the end, a write stopped inside a line), and now and then a
log is rotated, edited, or missing for a run, a call still to be counted
gets a 0x1A byte or a line that stops the scan, a node's line of
VENKALO.POS is damaged, or the sysop removes a node's lines; some calls
hold lines with fourteen asterisks. `venkalo --new-only` runs there. In the second copy,
before each run, every log is replaced by just the part that run counts
(worked out here from the rules of the mode), and plain `venkalo` runs.
Each run's report, VENKALO.DAT and VENKALO.BAK must be equal byte for byte,
and both runs must exit 0.

The part a run counts, for each node the configuration visits:
- it starts at the node's remembered offset, or at the log's start when the
  node has no line, or when the log is shorter than the start that was
  remembered or that start differs (rotated);
- the node is passed over (scanned as a missing log, its line kept) when its
  line is damaged, or when the log is shorter than its offset, or when the
  last line counted is no longer where it was (edited);
- when its scan stops early (a 0x1A, a line that stops the scan), the
  visits before the stop count and the part ends at the end of the first
  cut line that ends after the stop: the rest of that call is never
  counted;
- otherwise it ends after the last cut line wholly inside the log: a line that begins
  with fourteen asterisks at a line start (where the part starts, or after a
  CR LF), holds no CR or LF, and is ended by CR LF. Without one the part is
  empty and the log is scanned as an empty log. A missing log stays missing.
- with the last call counted kept: a log whose start, with its line ends
  turned to the other form, is the start remembered goes on after as many
  LFs as were counted, when the last call, turned back, ends there; a log
  holding calls whose prints were kept (those counted by the last two runs
  that counted any, at most 256) goes on after the last of them - or, when
  that is not the last call counted, from the last line of the next call
  that begins with a date and is not its last line (the bytes before it a
  fragment of a counted call), waiting while that call has not ended; a
  call as long as the last one counted, ending where it did and opening
  with its first line, is that call edited: the node is passed over;
- a log whose own first 64 KiB hold an LF and no CR has Unix line ends: a
  line start is also the byte after an LF, and a cut line may end with LF
  alone. Its part is given to the plain run with each LF made CR LF (a CR
  directly before an LF dropped), the lines the program reads in the log.

A run with nothing to go on from (no VENKALO.POS; the harness never damages
the record of the last save that each save writes into it) on a board whose
VENKALO.DAT loads with a door counts nothing and
saves nothing: its report is a plain dry run's without logs. The harness
then also asks, at random, for the two ways on: `--count-from-start`
(every log counted from its start, as a first count is), or
`--mark-counted` (nothing counted; each log there taken as counted up to
its last cut line, its report again a plain dry run's without logs).

Some boards' logs have Unix line ends from the start, new logs after a
rotation included.

Now and then a log is also rewritten with the other line ends (and back),
put back as an older run found it and written on, cut inside the part
counted and written on, or replaced by one without cut lines; with --older,
the first runs of some boards are those of the version before this one,
whose VENKALO.POS the next runs take over.

Now and then, once a VENKALO.POS is there, the sysop's VENKALO.POS holds
junk lines beyond its bound (1 MiB and 256 bytes a configured node, the
node count cut to a whole number from 0 to 32767): that run reads nothing
of it, counts nothing and saves nothing, VENKALO.POS left as it was; its
report is a plain dry run's without logs. The sysop then removes the junk,
and the next run counts what that one left.

Usage: count_once.py --venkalo PATH --seeds A-B [--runs N] [--keep DIR]
                     [--jobs N] [--older PATH]
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import stat
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import compare_run  # noqa: E402
import random_board  # noqa: E402
import venkalo_model  # noqa: E402

HEAD = 4096
STARS = b"*" * 14
BOARD_FILES = (b"VENKALO.CFG", b"VENKALO.DAT", b"VENKALO.BAK",
               b"VENKALO.POS")
STAR_LINES = [
    b"************** CHAT WITH SYSOP **************",  # a cut line
    b"**************",                                 # a cut line
    b"      Comment: ************** great board",      # only a separator
    b"      ****************************** ANSI art",  # only a separator
]


# ------------------------------------------------------------ cut lines

def last_cut(data, start, unix=False):
    """(start, end) of the last cut line in data[start:], or None; searched
    forwards, line start by line start. With unix the log's LFs end lines."""
    found = None
    for s in cut_candidates(data, start, unix):
        q = s + len(STARS)
        while q < len(data) and data[q] not in b"\r\n":
            q += 1
        if data[q:q + 2] == b"\r\n":
            found = (s, q + 2)
        elif unix and data[q:q + 1] == b"\n":
            found = (s, q + 1)
    return found


def cut_candidates(data, start, unix=False):
    s = data.find(STARS, start)
    while s >= 0:
        if s == start or (s >= start + 2 and data[s - 2:s] == b"\r\n"):
            yield s
        elif unix and s > start and data[s - 1:s] == b"\n":
            yield s
        s = data.find(STARS, s + 1)


# --------------------------------------------------------- the node model

class Position:
    def __init__(self, offset, head, last, call=None):
        self.offset, self.head, self.last, self.call = offset, head, last, call
        self.file = None  # (device, inode) of the log counted
        self.lines = None  # LF bytes before the offset, when kept
        self.last_run = []  # calls counted by the last run that counted any
        self.run_before = []  # those of the run that counted any before it
        self.opening = call is not None  # the call's first line is kept

    def key(self):
        return (self.offset, self.head, self.last, self.call, self.file,
                self.lines, self.last_run, self.run_before, self.opening)

    def without_kept_calls(self):
        """The position as a version that kept no lines nor calls wrote it."""
        p = Position(self.offset, self.head, self.last, self.call)
        p.file = self.file
        p.opening = False
        return p


def identity(path):
    st = os.stat(path)
    return (st.st_dev, st.st_ino)


def files_with_identity(log_path, file):
    """The files of the log's folder and of each folder one level down (not
    a linked one), one per folder, whose identity is `file`."""
    found = []

    def search(folder, down):
        try:
            names = os.listdir(folder)
        except OSError:
            return
        folders, here = [], False
        for name in names:
            path = os.path.join(folder, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISDIR(st.st_mode):
                folders.append(path)
            elif (stat.S_ISREG(st.st_mode) and not here
                  and (st.st_dev, st.st_ino) == file):
                found.append(path)
                here = True
        if down:
            for path in folders:
                search(path, False)

    search(os.path.dirname(log_path), True)
    return found


def renamed_part(state, log_path, data):
    """(path, bytes) of the file the log counted was renamed to, when the
    log under its name is missing or a new one and a file of its identity
    holds the last call counted just before the offset."""
    if not isinstance(state, Position) or state.call is None or state.file is None:
        return None
    if data is not None and start_of(state, data)[0] != 0:
        return None
    if data is not None and identity(log_path) == state.file:
        return None  # the log under its name is no file it was renamed to
    for path in files_with_identity(log_path, state.file):
        with open(path, "rb") as f:
            old = f.read()
        if (len(old) >= state.offset
                and old[state.offset - len(state.call):state.offset] == state.call):
            return path, old
    return None


DAMAGED = "damaged"
LONGEST_CALL = 65536


def cut_ends(data):
    """The end of every cut line of data, in order."""
    unix = venkalo_model.has_unix_lines(data)
    ends, at = [], 0
    while True:
        cut = first_cut(data, at, True, unix)
        if cut is None:
            return ends
        ends.append(cut[1])
        at = cut[1]


def call_before(data, start, cut, unix):
    """The last call of a count from `start` that ends at `cut`: from the end
    of the cut line before it, at most LONGEST_CALL bytes."""
    before = last_cut(data[:cut[0]], start, unix)
    begin = max(before[1] if before else start, cut[1] - LONGEST_CALL)
    return data[begin:cut[1]]


KEPT_CALLS = 256


def cut_lines(data, start=0):
    """(start, end) of every cut line of data[start:], in order."""
    unix = venkalo_model.has_unix_lines(data)
    cuts, at = [], start
    while True:
        cut = first_cut(data, at, True, unix)
        if cut is None:
            return cuts
        cuts.append(cut)
        at = cut[1]


def calls_of(data, start, cuts):
    """The calls that end at `cuts`, the first from `start`: each from the
    end of the cut line before it, at most LONGEST_CALL bytes."""
    calls = []
    for i, cut in enumerate(cuts):
        begin = start if i == 0 else cuts[i - 1][1]
        calls.append(bytes(data[max(begin, cut[1] - LONGEST_CALL):cut[1]]))
    return calls


def line_end_change(p, data):
    """How the log's line ends changed, when its start in the other form is
    the start remembered: "to_lf", "to_crlf" or None."""
    n = len(p.head)
    head = data[:2 * n]
    lf = head.replace(b"\r\n", b"\n")
    crlf = re.sub(rb"(?<!\r)\n", b"\r\n", head)
    if crlf != head and len(crlf) >= n and crlf[:n] == p.head:
        return "to_lf"
    if lf != head and len(lf) >= n and lf[:n] == p.head:
        return "to_crlf"
    return None


def before_change(data, change, before):
    out = bytearray()
    for i in range(len(data)):
        c = data[i:i + 1]
        if change == "to_lf":
            left = data[i - 1:i] if i > 0 else before
            if c == b"\n" and left != b"\r":
                out += b"\r"
        elif c == b"\r" and data[i + 1:i + 2] == b"\n":
            continue
        out += c
    return bytes(out)


def carried_offset(p, data, change):
    """The offset carried over the change: after as many LFs as were
    counted, when the last call counted, turned back, ends there."""
    at, count = 0, p.lines
    while count > 0:
        lf = data.find(b"\n", at)
        if lf < 0:
            return None
        at, count = lf + 1, count - 1
    cut = last_cut(data[:at], 0, venkalo_model.has_unix_lines(data))
    if cut is None or cut[1] != at:
        return None
    length = len(p.call)
    frm = at - min(at, 2 * length + 1)
    window = data[frm:at]
    before = window[:1] if frm > 0 else b""
    old = before_change(window[1:] if frm > 0 else window, change, before)
    if len(old) < length or old[len(old) - length:] != p.call:
        return None
    return at


def first_line(call):
    lf = call.find(b"\n")
    return call if lf < 0 else call[:lf + 1]


def begins_with_date(line):
    d = b"0123456789"
    return (len(line) >= 8 and line[0] in d and line[1] in d and line[2:3] == b"-"
            and line[3] in d and line[4] in d and line[5:6] == b"-"
            and line[6] in d and line[7] in d)


def last_call_opening(data, frm, to):
    """The last line of data[frm:to] that begins with a date and is not its
    last line: where a call written after the log was cut back begins."""
    if to - frm > 1 << 20:
        return None
    span = data[frm:to]
    found, line = None, 0
    while line < len(span):
        end = span.find(b"\n", line)
        if end < 0 or end + 1 >= len(span):
            break
        if begins_with_date(span[line:]):
            found = frm + line
        line = end + 1
    return found


def recognised(p, data):
    """(start, kind) when calls the prints keep are in the log, or None."""
    counted = set(p.last_run) | set(p.run_before)
    if not counted:
        return None
    cuts = cut_lines(data)
    calls = calls_of(data, 0, cuts)
    last = None
    for i, call in enumerate(calls):
        if call in counted:
            last = i
    if last is None:
        return None
    end = cuts[last][1]
    if calls[last] == p.call:
        return end, "recognised"
    if last + 1 >= len(cuts):
        return None, "wait"
    nxt = cuts[last + 1][1]
    length = min(nxt - end, LONGEST_CALL)
    if nxt == p.offset and length == len(p.call):
        # The last call counted, edited in place.
        if not p.opening or first_line(data[nxt - length:nxt]) == first_line(p.call):
            return None
    opening = last_call_opening(data, end, cuts[last + 1][0])
    return (nxt if opening is None else opening), "recognised"


def start_of(p, data):
    """(where the count of a log with position `p` starts, or None when it
    is passed over; how it was decided)."""
    head_same = len(data) >= len(p.head) and data[:len(p.head)] == p.head
    if p.call is None:
        if not head_same:
            return 0, "new"
        if len(data) < p.offset:
            return None, "passed"
        if data[p.offset - len(p.last):p.offset] != p.last:
            return None, "passed"
        return p.offset, "continues"
    in_place = (len(data) >= p.offset
                and data[p.offset - len(p.call):p.offset] == p.call)
    if head_same and in_place:
        return p.offset, "continues"
    found = [e for e in cut_ends(data)
             if e >= len(p.call) and data[e - len(p.call):e] == p.call]
    if len(found) == 1:
        return found[0], "found"
    if not head_same and p.lines is not None:
        change = line_end_change(p, data)
        if change:
            at = carried_offset(p, data, change)
            if at is not None:
                return at, "carried"
    seen = recognised(p, data)
    if seen is not None:
        return seen
    return (None, "passed") if head_same else (0, "new")


def with_counted(pos, data, start, end, kind, old):
    """The position after a count from `start` to `end`, given its lines
    and the calls it keeps."""
    if pos.call is not None and not (len(pos.last) <= len(pos.call) <= pos.offset):
        # The next run does not take such a "call" line (a cut line longer
        # than the most of a call kept): the node is checked without it.
        pos.call, pos.opening = None, False
    kept = old if isinstance(old, Position) else None
    if kept is not None and kept.lines is not None and (
            kind == "carried" or (kind == "continues" and start == kept.offset)):
        pos.lines = kept.lines + data[start:end].count(b"\n")
    else:
        pos.lines = data[:end].count(b"\n")
    calls = calls_of(data, start, cut_lines(data[:end], start))[-KEPT_CALLS:]
    last_run = kept.last_run if kept else []
    run_before = kept.run_before if kept else []
    if calls:
        room = KEPT_CALLS - len(calls)
        pos.last_run, pos.run_before = calls, (last_run[-room:] if room else [])
    else:
        pos.last_run, pos.run_before = list(last_run), list(run_before)
    return pos


def count_part(state, data):
    """(part or None when passed over, the node's next state, how its start
    was decided)."""
    if state == DAMAGED:
        return None, state, "passed"
    start, kind = 0, "first"
    if isinstance(state, Position):
        start, kind = start_of(state, data)
        if start is None:
            return None, state, kind
    unix = venkalo_model.has_unix_lines(data)
    cut = last_cut(data, start, unix)
    if cut is None:
        if start == 0:
            return b"", None, kind
        last, call = data[start - len(state.last):start], state.call
        opening = state.opening
        if kind not in ("continues", "found"):
            before = last_cut(data[:start], 0, unix)
            if before is not None and before[1] == start:
                last = data[before[0]:before[1]]
                call = call_before(data, 0, before, unix)
                opening = True
        pos = Position(start, data[:HEAD], last, call)
        pos.opening = opening
        return b"", with_counted(pos, data, start, start, kind, state), kind
    pos = Position(cut[1], data[:HEAD], data[cut[0]:cut[1]],
                   call_before(data, start, cut, unix))
    return (data[start:cut[1]], with_counted(pos, data, start, cut[1], kind, state),
            kind)


def line_start_holding(data, start, place, unix):
    """The start of the line of data[start:] that holds byte `place`, by the
    channel's rule: a CR ends a line (an LF right after it goes with it)
    unless an LF comes directly before it in the line; NUL vanishes; with
    unix every LF ends a line too."""
    line, at, after_lf = start, start, False
    while at < len(data) and at < place:
        c = data[at]
        at += 1
        if unix and c == 0x0A:
            line, after_lf = at, False
        elif c == 0x0D and not after_lf:
            if at < len(data) and data[at] == 0x0A:
                at += 1
            line, after_lf = at, False
        elif c != 0x00:
            after_lf = c == 0x0A
    return line


def after_lines(data, count, unix):
    """The place after the first `count` lines of data, by the same rule."""
    at, after_lf = 0, False
    while at < len(data) and count > 0:
        c = data[at]
        at += 1
        if unix and c == 0x0A:
            count, after_lf = count - 1, False
        elif c == 0x0D and not after_lf:
            if at < len(data) and data[at] == 0x0A:
                at += 1
            count, after_lf = count - 1, False
        elif c != 0x00:
            after_lf = c == 0x0A
    return at


def first_cut(data, start, line_start, unix=False):
    """(start, end) of the first cut line in data[start:], or None."""
    s = data.find(STARS, start)
    while s >= 0:
        if ((s == start and line_start)
                or (s >= start + 2 and data[s - 2:s] == b"\r\n")
                or (unix and s > start and data[s - 1:s] == b"\n")):
            q = s + len(STARS)
            while q < len(data) and data[q] not in b"\r\n":
                q += 1
            if data[q:q + 2] == b"\r\n":
                return (s, q + 2)
            if unix and data[q:q + 1] == b"\n":
                return (s, q + 1)
        s = data.find(STARS, s + 1)
    return None


def scan_stop(st, part, unix=False):
    """Scans `part` as the program's scanner does, going on from the state
    `st`; where the scan stopped early: None, ("line", the number of the
    stopping line) or ("mark", the 0x1A)."""
    ch = venkalo_model.Channel(part, unix_lines=unix)
    w = st.window
    lines = 0
    while True:
        w[0], w[1] = w[1], w[2]
        try:
            w[2] = venkalo_model.upper_case(ch.read_line())
            lines += 1
            venkalo_model.examine_line(st, w[2])
        except venkalo_model.RunError as error:
            if error.number != 62:
                return ("line", lines)
            mark = part.find(b"\x1a")
            if 0 <= mark < len(part) - 1:
                return ("mark", mark)
            return None


def stopped_part(st, part, state, data, kind="first", old=None):
    """The part that counts and the node's next state, when the scan of
    `part` (from the node's offset in `data`) stops early: the visits before
    the stop count, the rest of that call (up to the end of the first cut
    line that ends after the stop) is passed over."""
    unix = venkalo_model.has_unix_lines(data)
    stop = scan_stop(st, part, unix)
    if stop is None or not isinstance(state, Position):
        return part, state
    kind, place = stop
    start = state.offset - len(part)
    if kind == "line":
        line = after_lines(part, place - 1, unix)
        counted = after_lines(part, place, unix)
    else:
        line = line_start_holding(part, 0, place, unix)
        counted = place
    line_start = (line == 0 or part[line - 2:line] == b"\r\n"
                  or (unix and part[line - 1:line] == b"\n"))
    cut = first_cut(part, line, line_start, unix)
    if cut is None:
        return part[:counted], state
    pos = Position(start + cut[1], data[:HEAD], part[cut[0]:cut[1]],
                   call_before(part, 0, cut, unix))
    return part[:counted], with_counted(pos, data, start, start + cut[1], kind, old)


# ------------------------------------------------------------ the logs

def with_star_lines(rng, log):
    """The log with lines of fourteen asterisks put in at line starts."""
    if not random_board.chance(rng, 0.5):
        return log
    out = bytearray()
    for line in log.splitlines(keepends=True):
        out += line
        if line.endswith(b"\r\n") and random_board.chance(rng, 0.04):
            out += random_board.pad(rng.choice(STAR_LINES)) + b"\r\n"
    return bytes(out)


def fresh_log(rng, node, doors, unix=False):
    data = random_board.caller_log(rng, node, doors)
    for _ in range(rng.choice([0, 1, 1, 2])):
        data += random_board.caller_log(rng, node, doors)
    data = with_star_lines(rng, data)
    return with_unix_lines(data) if unix else data


def with_unix_lines(data):
    """The log as a board on a Unix host writes it: LF line ends."""
    return data.replace(b"\r\n", b"\n")


def plain_copy(log, part):
    """The part as the plain run is given it: a Unix log's lines with CR LF."""
    if part and venkalo_model.has_unix_lines(log):
        return venkalo_model.as_item_lines(part)
    return part


def growth_points(rng, data, count):
    """`count` sizes, not decreasing: line ends, the end of an opening line
    (a door open when the run reads the log), now and then inside a line."""
    ends = [m.end() for m in re.finditer(b"\n", data)]
    opens = [m.end() for m in re.finditer(rb"Opened Door[^\n]*\n", data)]
    points = []
    for _ in range(count):
        r = rng.random()
        if r < 0.25 and opens:
            points.append(rng.choice(opens))
        elif r < 0.35:
            points.append(rng.randint(0, len(data)))
        elif ends:
            points.append(rng.choice(ends))
        else:
            points.append(len(data))
    points.sort()
    if random_board.chance(rng, 0.6):
        points[-1] = len(data)
    return points


class Log:
    """One caller log of the board as it grows over the runs."""

    def __init__(self, rng, node, doors, first, runs, unix=False):
        self.rng, self.node, self.doors = rng, node, doors
        self.unix = unix
        self.restart(first, runs)
        self.data = b""
        self.history = []  # the log as each run found it

    def restart(self, final, runs):
        self.final = final
        self.points = growth_points(self.rng, final, runs)

    def grow(self, run):
        self.data = self.final[:self.points[run]]
        self.history[run:] = [self.data]

    def rewrite_line_ends(self):
        """Rewrites the log, and what the node writes after, with the other
        line ends: CR LF made LF, or LF made CR LF."""
        to_lf = b"\r\n" in self.final[:4096] or not self.unix

        def turned(data):
            if to_lf:
                return data.replace(b"\r\n", b"\n")
            return re.sub(rb"(?<!\r)\n", b"\r\n", data)

        self.points = [len(turned(self.final[:p])) for p in self.points]
        self.final = turned(self.final)
        self.points = [min(p, len(self.final)) for p in self.points]
        self.unix = to_lf

    def restore(self, run):
        """Puts back the log as a run from one to three runs ago found it;
        the node goes on writing after it."""
        rng = self.rng
        old = self.history[run - rng.randint(1, min(3, run))]
        rest = self.final[self.points[run - 1]:]
        if not rest or random_board.chance(rng, 0.5):
            rest += fresh_log(rng, self.node, self.doors, self.unix)
        self.final = old + rest
        self.points = [max(p, len(old)) for p in
                       growth_points(rng, self.final, len(self.points))]

    def trim_inside(self, offset):
        """Cuts the log inside the part counted, often inside a call; the
        node then writes new calls after what is left."""
        rng = self.rng
        keep = rng.randrange(1, max(2, min(offset, len(self.final))))
        self.final = self.final[:keep] + fresh_log(rng, self.node, self.doors,
                                                   self.unix)
        self.points = [max(p, keep) for p in
                       growth_points(rng, self.final, len(self.points))]

    def without_cut_lines(self, run, runs):
        """A new log from a board that writes no cut line between calls."""
        self.rotate(run, runs)
        lines = self.final.splitlines(keepends=True)
        self.final = b"".join(line for line in lines if not line.startswith(STARS))
        self.points = [0] * run + [min(p, len(self.final))
                                   for p in self.points[run:]]

    def rotate(self, run, runs):
        self.restart(fresh_log(self.rng, self.node, self.doors, self.unix),
                     runs)
        self.points[:run] = [0] * run

    def stop_inside(self, run):
        """Puts a byte or line that stops the scan into a call still to be
        counted: a 0x1A inside a line (a caller's name holding it), or an
        opening line without its ")"."""
        rng = self.rng
        grown = self.points[run - 1] if run > 0 else 0
        ends = [m.end() for m in re.finditer(b"\r\n", self.final)
                if m.end() >= grown]
        if not ends:
            return False
        at = rng.choice(ends)
        if random_board.chance(rng, 0.5):
            line_end = self.final.find(b"\r\n", at)
            if line_end > at:
                at = rng.randint(at, line_end)
            stop = b"\x1a"
        else:
            stop = b"      Opened Door (BROKEN at 12:00\r\n"
        self.final = self.final[:at] + stop + self.final[at:]
        self.points = [p + len(stop) if p > at else p for p in self.points]
        return True

    def rename_away(self, run, runs, path, rng):
        """Rotates the log by renaming it (into the folder "old" beside it,
        or beside it): the node writes the rest of the call in progress into
        the renamed file, and starts a new log. False when the renamed
        file would hold a stop."""
        if not os.path.exists(path):
            return False
        grown = self.points[run - 1]
        ends = [e for e in cut_ends(self.final) if e > grown]
        end = ends[0] if ends else len(self.final)
        rest = self.final[grown:end]
        # The plain run reads the renamed part and the new log as one file,
        # which a stop in the first would end.
        probe = venkalo_model.RunState(hand_edits=True)
        if b"\x1a" in self.final[:end] or scan_stop(probe, self.final[:end], self.unix):
            return False
        folder = os.path.dirname(path)
        if random_board.chance(rng, 0.5):
            folder = os.path.join(folder, "old")
            os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, "%s.%d" % (os.path.basename(path), run))
        os.rename(path, target)
        with open(target, "ab") as f:
            f.write(rest)
        self.rotate(run, runs)
        return True

    def trim(self, offset):
        """Deletes the oldest calls, up to a cut line before `offset`, as a
        sysop's editor does to save space."""
        ends = [e for e in cut_ends(self.final) if e < offset]
        if not ends:
            return False
        cut = self.rng.choice(ends)
        self.final = self.final[cut:]
        self.points = [max(0, p - cut) for p in self.points]
        return True

    def cut_tail(self, offset):
        """Cuts the log short inside the part counted; the node writes on
        only after the next rotation."""
        keep = self.rng.randrange(max(1, min(offset, len(self.final))))
        self.final = self.final[:keep]
        self.points = [min(p, keep) for p in self.points]

    def edit(self, offset):
        """Changes the part counted up to `offset`: one byte of it (in the
        last line counted, or in the log's start), or cuts it short and
        writes other calls after it."""
        rng = self.rng
        # The offset may be one in a file the log was renamed to.
        offset = min(offset, len(self.final))
        if offset == 0:
            return
        if random_board.chance(rng, 0.5):
            i = max(0, rng.choice([offset - 3, rng.randrange(offset),
                                   rng.randrange(min(offset, HEAD))]))
            flipped = bytes([self.final[i] ^ 0x20])
            self.final = self.final[:i] + flipped + self.final[i + 1:]
        else:
            keep = rng.randrange(offset)
            self.final = self.final[:keep] + fresh_log(rng, self.node,
                                                       self.doors, self.unix)
            self.points = growth_points(rng, self.final, len(self.points))


# ------------------------------------------------------------ the board

def board_logs(board):
    """Relative paths of the caller logs the board was given."""
    logs = []
    for dirpath, _, names in os.walk(board):
        for name in names:
            if os.fsencode(name).upper() not in BOARD_FILES:
                logs.append(os.path.relpath(os.path.join(dirpath, name),
                                            board))
    return sorted(logs)


def position_file_bound(board):
    """The most bytes a VENKALO.POS may hold and be read on `board`: 1 MiB
    and 256 bytes a configured node, the count cut to a whole number and
    held to 0-32767."""
    st = venkalo_model.RunState(hand_edits=True)
    count = 0
    if venkalo_model.read_configuration(board, st):
        n = st.node_count
        count = 32767 if n >= 32767 else (int(n) if n >= 1 else 0)
    return 1024 * 1024 + 256 * count


def oversized(data, bound, rng):
    """`data` with junk lines after it, past `bound` by 1 to 4096 bytes."""
    size = bound + (1 if random_board.chance(rng, 0.3) else rng.randint(1, 4096))
    junk = bytearray(data)
    number = 0
    while len(junk) < size:
        number += 1
        junk += b"junk line %d\r\n" % number
    return bytes(junk[:size])


def visited_nodes(board):
    """(node, relative path or None) for each node a run visits, in order.
    VENKALO.CFG is read as the program reads it, LF line ends included."""
    st = venkalo_model.RunState(hand_edits=True)
    if not venkalo_model.read_configuration(board, st):
        return []
    nodes = []
    for node in range(1, venkalo_model.configured_node_count(st) + 1):
        name = venkalo_model.log_name(st.base_path, node)
        path = venkalo_model.resolve_dos_name(board, name)
        nodes.append((node, None if path is None else
                      os.path.relpath(os.fsdecode(path), board)))
    return nodes


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def remove(path):
    if os.path.exists(path):
        os.remove(path)


def edit_positions(path, nodes, how):
    """Damages or removes the lines of `nodes` in VENKALO.POS, as a sysop's
    editor would."""
    if not os.path.exists(path):
        return
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    out = []
    for line in lines:
        items = line.split()
        mine = (len(items) >= 2
                and items[0] in (b"node", b"before", b"call", b"file",
                                 b"before-call", b"before-file")
                and items[1] in [b"%d" % n for n in nodes])
        if mine and how == "remove":
            continue
        if mine and how == "damage" and items[0] == b"node":
            line = line.replace(b" offset ", b" offset x", 1)
        out.append(line)
    write_file(path, b"\r\n".join(out))


def check_seed(seed, venkalo, runs, timeout, older=None):
    """(seed, work directory, problems); the directory is removed if clean."""
    work = tempfile.mkdtemp(prefix="venkalo-count-once-%d-" % seed)
    try:
        problems = compare_runs(seed, venkalo, runs, timeout, work, older)
    except Exception:
        problems = ["harness failed:\n" + traceback.format_exc()]
    if not problems:
        shutil.rmtree(work)
    return seed, work, problems


def compare_runs(seed, venkalo, max_runs, timeout, work, older=None):
    rng = random.Random("count-once %d" % seed)
    counting = os.path.join(work, "new-only")
    plain = os.path.join(work, "plain")
    random_board.make_board(seed, counting)
    nodes = visited_nodes(counting)  # every log is there now
    doors = rng.sample(random_board.DOORS, rng.randint(1, 8))
    runs = rng.randint(2, max_runs)
    # The runs before `upgrade` are those of the version before this one,
    # which keeps no count of lines nor calls counted in VENKALO.POS.
    upgrade = 0
    if older and random_board.chance(rng, 0.3):
        upgrade = rng.randint(1, runs - 1)
    logs = {}
    for rel in board_logs(counting):
        with open(os.path.join(counting, rel), "rb") as f:
            first = with_star_lines(rng, f.read())
        unix = random_board.chance(rng, 0.2)
        if unix:
            first = with_unix_lines(first)
        node = int(re.search(r"(\d*)$", rel).group(1) or 1)
        logs[rel] = Log(rng, node, doors, first, runs, unix)
    shutil.copytree(counting, plain, symlinks=True)
    by_path = {}
    for node, rel in nodes:
        if rel is not None:
            by_path.setdefault(rel, []).append(node)
    pos_path = os.path.join(counting, "VENKALO.POS")
    states = {}
    passed = set()  # logs whose nodes the last run passed over
    events = []
    problems = []
    dat_path = os.path.join(counting, "VENKALO.DAT")
    before_last = None  # (VENKALO.DAT, node states) as the last run began
    last_saved = None  # VENKALO.DAT as the last run left it
    for r in range(runs):
        missing = set()
        new_file = set()  # logs written as a new file renamed over the old
        options = ["--new-only"]
        restore = rng.random() if r > 0 else 1
        if restore < 0.09 and os.path.exists(pos_path):
            # The sysop restores VENKALO.DAT from before the last run (or,
            # the last third of the time, only asks again) and recounts.
            options.append("--recount-last")
            if restore < 0.06:
                for board in (counting, plain):
                    restore_file(os.path.join(board, "VENKALO.DAT"),
                                 before_last[0])
                events.append("run %d: VENKALO.DAT restored, recounted"
                              % (r + 1))
            else:
                events.append("run %d: recounted" % (r + 1))
            if compare_run.read_or_none(dat_path) != last_saved:
                states = lines_before_save(before_last[1], states)
        # Only this version bounds VENKALO.POS; a recount has its own night.
        too_large = (r >= upgrade and len(options) == 1 and os.path.exists(pos_path)
                     and random_board.chance(rng, 0.05))
        for rel, log in logs.items():
            if too_large:
                log.grow(r)
                write_file(os.path.join(counting, rel), log.data)
                continue
            ours = by_path.get(rel, [])
            counted = [states[n].offset for n in ours
                       if isinstance(states.get(n), Position)]
            event = rng.random() if r > 0 else 1
            if event < 0.05:
                log.rotate(r, runs)
                events.append("run %d: %s rotated" % (r + 1, rel))
            elif event < 0.10 and counted:
                log.edit(min(counted))
                events.append("run %d: %s edited" % (r + 1, rel))
            elif event < 0.14:
                missing.add(rel)
                events.append("run %d: %s missing" % (r + 1, rel))
            elif len(options) > 1:
                pass  # a recount takes the lines of the last save as it left them
            elif event < 0.18 and counted:
                edit_positions(pos_path, ours, "damage")
                for n in ours:
                    states[n] = DAMAGED
                events.append("run %d: lines of nodes %s damaged"
                              % (r + 1, ours))
            elif event < 0.24 and log.stop_inside(r):
                events.append("run %d: %s holds a stop" % (r + 1, rel))
            elif event < 0.28 and counted and log.trim(min(counted)):
                how = rng.choice(["in place", "by a new file"])
                new_file.add(rel) if how != "in place" else None
                events.append("run %d: %s trimmed %s" % (r + 1, rel, how))
            elif event < 0.30 and counted:
                log.cut_tail(min(counted))
                events.append("run %d: %s cut short" % (r + 1, rel))
            elif event < 0.36 and counted and log.rename_away(
                    r, runs, os.path.join(counting, rel), rng):
                if random_board.chance(rng, 0.3):
                    missing.add(rel)
                    events.append("run %d: %s renamed away, no new log yet"
                                  % (r + 1, rel))
                else:
                    events.append("run %d: %s renamed away" % (r + 1, rel))
            elif event < 0.40:
                log.rewrite_line_ends()
                events.append("run %d: %s rewritten with other line ends"
                              % (r + 1, rel))
            elif event < 0.44:
                log.restore(r)
                events.append("run %d: %s restored from an older copy"
                              % (r + 1, rel))
            elif event < 0.47 and counted:
                log.trim_inside(min(counted))
                events.append("run %d: %s cut inside the part counted, "
                              "written on" % (r + 1, rel))
            elif event < 0.49:
                log.without_cut_lines(r, runs)
                events.append("run %d: %s a new log without cut lines"
                              % (r + 1, rel))
            elif rel in passed and len(options) == 1 and random_board.chance(rng, 0.5):
                edit_positions(pos_path, ours, "remove")
                for n in ours:
                    states.pop(n, None)
                events.append("run %d: lines of nodes %s removed"
                              % (r + 1, ours))
            log.grow(r)
            path = os.path.join(counting, rel)
            if rel in missing:
                remove(path)
            elif rel in new_file:
                write_file(path + ".new", log.data)
                os.replace(path + ".new", path)
            else:
                write_file(path, log.data)
        if too_large:
            # Nothing of it is read: nothing counted, nothing saved, and
            # the node states stay those of the last save.
            kept = compare_run.read_or_none(pos_path)
            junk = oversized(kept, position_file_bound(counting), rng)
            write_file(pos_path, junk)
            events.append("run %d: VENKALO.POS of %d bytes, then put back"
                          % (r + 1, len(junk)))
            for rel in logs:
                remove(os.path.join(plain, rel))
            problems += compare_one_run(venkalo, work, counting, plain, r,
                                        timeout, options, "--dry-run")
            if compare_run.read_or_none(pos_path) != junk:
                problems.append("run %d: VENKALO.POS over its bound was changed"
                                % (r + 1))
            write_file(pos_path, kept)
            passed = set()
            if problems:
                problems.append("events: " + ("; ".join(events) or "none"))
                break
            continue
        before_last = (compare_run.read_or_none(dat_path), dict(states))
        plain_options = ""
        # The version before counts such a board from the start unasked.
        if (len(options) == 1 and doors_held(counting) and r >= upgrade
                and not os.path.exists(pos_path)):
            # No node line to go on from, and VENKALO.DAT holds counts
            # (those of plain runs, say): the run refuses, or the sysop
            # says how to go on.
            how = rng.choice(["refused", "counted from the start", "marked"])
            events.append("run %d: a first count, %s" % (r + 1, how))
            if how != "counted from the start":
                if how == "marked":
                    options = ["--mark-counted"]
                    mark_counted(states, nodes, logs, missing, counting)
                for rel in logs:
                    remove(os.path.join(plain, rel))
                problems += compare_one_run(venkalo, work, counting, plain, r,
                                            timeout, options, "--dry-run")
                last_saved = compare_run.read_or_none(dat_path)
                passed = set()
                if problems:
                    problems.append("events: " + ("; ".join(events) or "none"))
                    break
                continue
            options.append("--count-from-start")
        parts = {}
        passed = set()
        st = venkalo_model.RunState(hand_edits=True)
        for node, rel in nodes:
            if rel is None:
                continue
            path = os.path.join(counting, rel)
            data = None if rel in missing else logs[rel].data
            if "--count-from-start" in options and data is not None:
                states.pop(node, None)  # whatever its line says
            held = states.get(node)
            followed = renamed_part(held, path, data)
            before = b""
            if followed is not None:
                old = Position(held.offset, followed[1][:HEAD], held.last, held.call)
                old.lines = held.lines
                old.opening = held.opening
                old.last_run, old.run_before = held.last_run, held.run_before
                before, states[node], kind = count_part(old, followed[1])
                before, states[node] = stopped_part(st, before, states[node],
                                                    followed[1], kind, old)
                if isinstance(states[node], Position):
                    states[node].file = identity(followed[0])
            if data is None:
                if followed is not None:
                    parts[rel] = before
                continue
            old = held
            part, states[node], kind = count_part(old, data)
            if part is not None:
                part, states[node] = stopped_part(st, part, states[node], data,
                                                  kind, old)
            if (part is not None and isinstance(states[node], Position)
                    and states[node] is not old):
                states[node].file = identity(path)
            if followed is not None:
                part = before + (part or b"")
            if rel in parts and parts[rel] != part:
                raise RuntimeError("nodes reading %s count different parts"
                                   % rel)
            parts[rel] = part
            if part is None:
                passed.add(rel)
        for rel in logs:
            path = os.path.join(plain, rel)
            if parts.get(rel) is None:
                remove(path)
            else:
                write_file(path, plain_copy(logs[rel].data, parts[rel]))
        if r < upgrade:
            states = {n: (s.without_kept_calls() if isinstance(s, Position) else s)
                      for n, s in states.items()}
            events.append("run %d: by the version before" % (r + 1))
        problems += compare_one_run(older if r < upgrade else venkalo, work,
                                    counting, plain, r, timeout, options)
        last_saved = compare_run.read_or_none(dat_path)
        if problems:
            problems.append("events: " + ("; ".join(events) or "none"))
            break
    return problems


def same_line(a, b):
    if isinstance(a, Position) and isinstance(b, Position):
        return a.key() == b.key()
    return a == b


def lines_before_save(before, after):
    """The node states a run takes from the lines the last save replaced:
    a "before" line keeps neither its count of lines nor its calls; it
    takes the calls the save kept from before it."""
    held = {}
    for node, state in before.items():
        now = after.get(node)
        if same_line(state, now) or not isinstance(state, Position):
            held[node] = state
            continue
        p = state.without_kept_calls()
        if isinstance(now, Position):
            p.last_run = list(now.run_before)
        held[node] = p
    return held


def doors_held(board):
    """Whether VENKALO.DAT loads with at least one door."""
    st = venkalo_model.RunState(hand_edits=True)
    venkalo_model.load_statistics(board.encode(), st)
    return len(st.doors) > 0


def mark_counted(states, nodes, logs, missing, board):
    """A run that only marks: each log there is taken as counted up to its
    last cut line, whatever its node's line said; nothing is counted."""
    for node, rel in nodes:
        if rel is None or rel in missing:
            continue
        _, states[node], _ = count_part(None, logs[rel].data)
        if isinstance(states[node], Position):
            states[node].file = identity(os.path.join(board, rel))


def restore_file(path, data):
    if data is None:
        remove(path)
    else:
        write_file(path, data)


def compare_one_run(venkalo, work, counting, plain, r, timeout, options,
                    plain_options=""):
    reports = [os.path.join(work, "run%d-new-only.out" % (r + 1)),
               os.path.join(work, "run%d-plain.out" % (r + 1))]
    status_a, stderr_a = compare_run.run_program(venkalo, counting, reports[0],
                                                 timeout, " ".join(options))
    status_b, stderr_b = compare_run.run_program(venkalo, plain, reports[1], timeout,
                                                 plain_options)
    problems = []
    if status_a != 0:
        problems.append("run %d: %s exit status %s, stderr %r"
                        % (r + 1, " ".join(options), status_a, stderr_a[:500]))
    if status_b != 0:
        problems.append("run %d: plain %s exit status %s, stderr %r"
                        % (r + 1, plain_options, status_b, stderr_b[:500]))
    read = compare_run.read_or_none
    problems.append(difference("run %d: report" % (r + 1), read(reports[1]),
                               read(reports[0])))
    for name in ("VENKALO.DAT", "VENKALO.BAK"):
        problems.append(difference(
            "run %d: %s" % (r + 1, name), read(os.path.join(plain, name)),
            read(os.path.join(counting, name))))
    return [p for p in problems if p]


def difference(what, plain, counting):
    """The first difference, the plain run's bytes shown first."""
    return compare_run.difference(what, plain, counting,
                                  ("plain", "new-only"))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--venkalo", required=True)
    ap.add_argument("--seeds", required=True, help="A-B or A,B,C")
    ap.add_argument("--runs", type=int, default=5,
                    help="at most this many runs per board (at least 2)")
    ap.add_argument("--keep", default=os.path.join(
        tempfile.gettempdir(), "venkalo-count-once-failures"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--older", help="the version before, for upgrade nights")
    ap.add_argument("--timeout", type=float, default=60)
    args = ap.parse_args(argv)
    venkalo = os.path.abspath(args.venkalo)
    seeds = compare_run.parse_seeds(args.seeds)
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        older = os.path.abspath(args.older) if args.older else None
        jobs = [pool.submit(check_seed, s, venkalo, max(2, args.runs),
                            args.timeout, older) for s in seeds]
        return compare_run.tell_results(jobs, args.keep, "boards")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
