"""Checks the count-once mode on random boards over several runs.

For each seed a random board is written twice. In the first copy the caller
logs grow from run to run at random places (a call in progress at the end,
a door open at the end, a write stopped inside a line), and now and then a
log is rotated, edited, or missing for a run, a node's line of VENKALO.POS
is damaged, or the sysop removes a node's lines; some calls hold lines with
fourteen asterisks. `venkalo --new-only` runs there. In the second copy,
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
- it ends after the last cut line wholly inside the log: a line that begins
  with fourteen asterisks at a line start (where the part starts, or after a
  CR LF), holds no CR or LF, and is ended by CR LF. Without one the part is
  empty and the log is scanned as an empty log. A missing log stays missing.
- a log whose own first 64 KiB hold an LF and no CR has Unix line ends: a
  line start is also the byte after an LF, and a cut line may end with LF
  alone. Its part is given to the plain run with each LF made CR LF (a CR
  directly before an LF dropped), the lines the program reads in the log.

Some boards' logs have Unix line ends from the start, new logs after a
rotation included.

Usage: count_once.py --venkalo PATH --seeds A-B [--runs N] [--keep DIR]
                     [--jobs N]
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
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
    def __init__(self, offset, head, last):
        self.offset, self.head, self.last = offset, head, last


DAMAGED = "damaged"


def count_part(state, data):
    """(part or None when passed over, the node's next state)."""
    if state == DAMAGED:
        return None, state
    start = 0
    if isinstance(state, Position):
        p = state
        rotated = len(data) < len(p.head) or data[:len(p.head)] != p.head
        if not rotated:
            if len(data) < p.offset:
                return None, state
            if data[p.offset - len(p.last):p.offset] != p.last:
                return None, state
            start = p.offset
    cut = last_cut(data, start, venkalo_model.has_unix_lines(data))
    if cut is None:
        if start == 0:
            return b"", None
        return b"", Position(start, data[:HEAD], state.last)
    return data[start:cut[1]], Position(cut[1], data[:HEAD],
                                        data[cut[0]:cut[1]])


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

    def restart(self, final, runs):
        self.final = final
        self.points = growth_points(self.rng, final, runs)

    def grow(self, run):
        self.data = self.final[:self.points[run]]

    def rotate(self, run, runs):
        self.restart(fresh_log(self.rng, self.node, self.doors, self.unix),
                     runs)
        self.points[:run] = [0] * run

    def edit(self, offset):
        """Changes the part counted up to `offset`: one byte of it (in the
        last line counted, or in the log's start), or cuts it short and
        writes other calls after it."""
        rng = self.rng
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
        mine = (len(items) >= 2 and items[0] in (b"node", b"before")
                and items[1] in [b"%d" % n for n in nodes])
        if mine and how == "remove":
            continue
        if mine and how == "damage" and items[0] == b"node":
            line = line.replace(b" offset ", b" offset x", 1)
        out.append(line)
    write_file(path, b"\r\n".join(out))


def check_seed(seed, venkalo, runs, timeout):
    """(seed, work directory, problems); the directory is removed if clean."""
    work = tempfile.mkdtemp(prefix="venkalo-count-once-%d-" % seed)
    try:
        problems = compare_runs(seed, venkalo, runs, timeout, work)
    except Exception:
        problems = ["harness failed:\n" + traceback.format_exc()]
    if not problems:
        shutil.rmtree(work)
    return seed, work, problems


def compare_runs(seed, venkalo, max_runs, timeout, work):
    rng = random.Random("count-once %d" % seed)
    counting = os.path.join(work, "new-only")
    plain = os.path.join(work, "plain")
    random_board.make_board(seed, counting)
    nodes = visited_nodes(counting)  # every log is there now
    doors = rng.sample(random_board.DOORS, rng.randint(1, 8))
    runs = rng.randint(2, max_runs)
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
    for r in range(runs):
        missing = set()
        for rel, log in logs.items():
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
            elif event < 0.18 and counted:
                edit_positions(pos_path, ours, "damage")
                for n in ours:
                    states[n] = DAMAGED
                events.append("run %d: lines of nodes %s damaged"
                              % (r + 1, ours))
            elif rel in passed and random_board.chance(rng, 0.5):
                edit_positions(pos_path, ours, "remove")
                for n in ours:
                    states.pop(n, None)
                events.append("run %d: lines of nodes %s removed"
                              % (r + 1, ours))
            log.grow(r)
            path = os.path.join(counting, rel)
            if rel in missing:
                remove(path)
            else:
                write_file(path, log.data)
        parts = {}
        passed = set()
        for node, rel in nodes:
            if rel is None or rel in missing:
                continue
            part, states[node] = count_part(states.get(node),
                                            logs[rel].data)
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
        problems += compare_one_run(venkalo, work, counting, plain, r,
                                    timeout)
        if problems:
            problems.append("events: " + ("; ".join(events) or "none"))
            break
    return problems


def compare_one_run(venkalo, work, counting, plain, r, timeout):
    reports = [os.path.join(work, "run%d-new-only.out" % (r + 1)),
               os.path.join(work, "run%d-plain.out" % (r + 1))]
    status_a, stderr_a = compare_run.run_program(venkalo, counting, reports[0],
                                                 timeout, "--new-only")
    status_b, stderr_b = compare_run.run_program(venkalo, plain, reports[1], timeout)
    problems = []
    if status_a != 0:
        problems.append("run %d: --new-only exit status %s, stderr %r"
                        % (r + 1, status_a, stderr_a[:500]))
    if status_b != 0:
        problems.append("run %d: plain exit status %s, stderr %r"
                        % (r + 1, status_b, stderr_b[:500]))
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
    ap.add_argument("--timeout", type=float, default=60)
    args = ap.parse_args(argv)
    venkalo = os.path.abspath(args.venkalo)
    seeds = compare_run.parse_seeds(args.seeds)
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(check_seed, s, venkalo, max(2, args.runs),
                            args.timeout) for s in seeds]
        return compare_run.tell_results(jobs, args.keep, "boards")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
