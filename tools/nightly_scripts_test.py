"""Fourteen nights of a three-node board run by examples/nightly-kept-logs.sh as
cron runs it (env -i PATH=/usr/bin:/bin, the settings of its crontab line),
as the board's own user, its logs named in upper case and the script told
their name in lower case. Calls are in progress at each run (their rest is
written after it); the logs are archived on some nights; one night two
copies start at once; on others the script is killed (SIGKILL) right after
one of its steps: after the run, after the first log's archive, before its
line in VENKALO.LOG; on others again one thing goes wrong (a log or
VENKALO.DAT unreadable, VENKALO.CFG mistyped or cut short, the bulletin's
folder read-only), mended the next night: the script must end 1 and keep
the bulletin. After every night the bulletin is one whole report and
nothing is left beside it; after the last night every door's times used and
minutes used equal those of one plain run over everything the nodes wrote:
no visit lost, none counted twice. A run as root is refused with its reason.

As root the script runs as uid 65534 on a board it owns under /tmp; as
anyone else it runs as that user (and the root check is skipped).

Usage: nightly_scripts_test.py --venkalo PATH [--examples DIR] [--keep DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

BOARD_USER = 65534
NODES = (1, 2, 3)
NIGHTS = 14
DOORS = ("LORD", "TRIVIA", "TW2002", "BRE")
CALLERS = ("JOHN DOE", "JANE ROE", "ANNA B")
CONFIGURATION = b"01-01-27\r\nCALLER\r\n3\r\n"
SCRIPT = "nightly-kept-logs.sh"


# What goes wrong on a night, mended before the next: (what to do before
# the run, what mends it).
def unreadable(name):
    return lambda b: os.chmod(b.path(name), 0o000), lambda b: os.chmod(b.path(name), 0o644)


def configuration(data):
    return (lambda b: b.write("VENKALO.CFG", data),
            lambda b: b.write("VENKALO.CFG", CONFIGURATION))


READ_ONLY_BULLETIN_FOLDER = (lambda b: os.chmod(b.gen, 0o555), lambda b: os.chmod(b.gen, 0o755))

# What each night does beyond the run: the archive setting, how many copies
# start, where the script is killed ("" for nowhere), and what goes wrong
# (None for nothing): such a night must end 1 and keep the bulletin.
PLAN = {
    1: ("never", 1, "", None),
    2: ("always", 1, "", None),
    3: ("never", 2, "", None),
    4: ("always", 1, "run", None),
    5: ("always", 1, "", ("a log unreadable", unreadable("CALLER2"))),
    6: ("always", 1, "mv", None),
    7: ("never", 1, "log", None),
    8: ("always", 2, "", None),
    9: ("always", 1, "", ("VENKALO.DAT unreadable", unreadable("VENKALO.DAT"))),
    10: ("always", 1, "mv", None),
    11: ("always", 1, "", ("the node count mistyped",
                           configuration(b"01-01-27\r\nCALLER\r\nthree\r\n"))),
    12: ("always", 1, "", ("the bulletin's folder read-only", READ_ONLY_BULLETIN_FOLDER)),
    13: ("always", 1, "", ("VENKALO.CFG cut to two items", configuration(b"01-01-27\r\nCALLER\r\n"))),
    14: ("never", 1, "log", None),
}


def record(text):
    return text.ljust(62).encode("ascii") + b"\r\n"


def night_calls(night, node):
    """The calls node `node` writes on night `night`, each ended by its cut
    line: one door visit or two, times and minutes set by the numbers."""
    calls = []
    date = "01-%02d-27" % night
    minute = 60 * node + 7 * night
    for call in range(2 + (night + node) % 3):
        name = CALLERS[(night + node + call) % len(CALLERS)]
        start = minute
        data = record("%s (%02d:%02d) (%d) %s (14400E) (G) SPRINGFIELD, IL"
                      % (date, start // 60, start % 60, node, name))
        for visit in range(1 + (call + night) % 2):
            door = DOORS[(night * 3 + node * 2 + call + visit) % len(DOORS)]
            opened = minute + 2
            back = opened + 3 + (night * node + call + visit) % 17
            data += record("      Opened Door (%s) at %02d:%02d" % (door, opened // 60, opened % 60))
            data += record("      Back from DOS at %02d:%02d" % (back // 60, back % 60))
            minute = back
        minute += 1
        data += record("      Minutes Used: %d" % (minute - start))
        data += record("%s (%02d:%02d) (%d) %s Off Normally"
                       % (date, minute // 60, minute % 60, node, name))
        data += b"*" * 62 + b"\r\n"
        calls.append(data)
        minute += 5
    return calls


def before_and_after(night, node):
    """What the node writes before the night's run and after it: the last
    call is in progress at the run, cut inside its door visit."""
    calls = night_calls(night, node)
    last = calls[-1]
    cut = last.index(b"Back from DOS")
    return b"".join(calls[:-1]) + last[:cut], last[cut:]


def counts(statistics):
    """Door name -> (times used, minutes used), from VENKALO.DAT's bytes."""
    table = {}
    for line in statistics.split(b"\r\n"):
        if not line or line.startswith(b"\x1a"):
            continue
        items = line.split(b",")
        table[items[0].strip().decode("ascii")] = (int(items[1]), int(items[2]))
    return table


def whole_report(data):
    """A report that ends with its totals line, the last it writes."""
    if data is None or not data.startswith(b"    PCBoard  DOOR  Statistics  Reporting for Node(s) "):
        return False
    totals = data.rfind(b"\r\n TOTALS    ")
    return totals >= 0 and data.find(b"\r\n", totals + 2) < 0


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


# The tools the script calls, put ahead of /usr/bin:/bin: each does its job,
# then kills the script when the night says so (a file names the step).
WRAPPER = """#!/bin/sh
{run}
status=$?
if [ -f '{stop}' ] && [ "$(cat '{stop}')" = {step} ]; then
  {count}
fi
exit $status
"""


class Board:
    """A scratch board in `root`, owned by the board's user when root runs
    the test; every command of the nights runs as that user."""

    def __init__(self, root, venkalo, examples):
        self.root = root
        self.board = os.path.join(root, "main")
        self.gen = os.path.join(root, "gen")
        self.tools = os.path.join(root, "tools")
        self.stop = os.path.join(root, "stop")
        for folder in (self.board, self.gen, self.tools):
            os.makedirs(folder)
        self.program = os.path.join(root, "venkalo")
        shutil.copy(venkalo, self.program)
        self.script = os.path.join(root, SCRIPT)
        shutil.copy(os.path.join(examples, SCRIPT), self.script)
        self.wrap("venkalo", '"%s" "$@"' % self.program, "run", "kill -KILL $PPID")
        self.wrap("mv", '/bin/mv "$@"', "mv", "kill -KILL $PPID")
        # date is called twice before the log line: the third call is it.
        self.wrap("date", '/bin/date "$@"', "log",
                  'n=$(cat "%s.n" 2>/dev/null || echo 0); n=$((n + 1)); echo $n >"%s.n"; '
                  '[ $n -ge 3 ] && kill -KILL $PPID' % (self.stop, self.stop))
        self.write("VENKALO.CFG", CONFIGURATION)
        self.as_root = os.geteuid() == 0
        if self.as_root:
            for folder, dirs, files in os.walk(root):
                for name in [folder] + [os.path.join(folder, f) for f in dirs + files]:
                    os.lchown(name, BOARD_USER, BOARD_USER)
            os.chmod(root, 0o755)

    def wrap(self, name, run, step, count):
        path = os.path.join(self.tools, name)
        with open(path, "w") as f:
            f.write(WRAPPER.format(run=run, stop=self.stop, step=step, count=count))
        os.chmod(path, 0o755)

    def path(self, name):
        return os.path.join(self.board, name)

    def write(self, name, data, mode="wb"):
        with open(self.path(name), mode) as out:
            out.write(data)
        if getattr(self, "as_root", False):
            os.lchown(self.path(name), BOARD_USER, BOARD_USER)

    def holder(self, node, inode):
        """The board's name for the file of `inode`: the node's log, or the
        one the archive renamed it to."""
        name = "CALLER%d" % node
        for candidate in [name] + [os.path.join("old", n) for n in sorted(
                os.listdir(self.path("old")) if os.path.isdir(self.path("old")) else [])]:
            try:
                if os.stat(self.path(candidate)).st_ino == inode:
                    return candidate
            except OSError:
                pass
        return name

    def set_stop(self, step):
        for name in (self.stop, self.stop + ".n"):
            if os.path.exists(name):
                os.remove(name)
        if step:
            with open(self.stop, "w") as f:
                f.write(step + "\n")
            if self.as_root:
                os.chown(self.stop, BOARD_USER, BOARD_USER)
        if self.as_root:
            os.chown(self.tools, BOARD_USER, BOARD_USER)

    def drop(self):
        if self.as_root:
            os.setgroups([])
            os.setgid(BOARD_USER)
            os.setuid(BOARD_USER)

    def cron_command(self, archive):
        """The script as cron starts it from the crontab line
        VENKALO=... VENKALO_BOARD=... ... /path/nightly-kept-logs.sh"""
        return ["env", "-i", "PATH=%s:/usr/bin:/bin" % self.tools,
                "VENKALO=" + os.path.join(self.tools, "venkalo"),
                "VENKALO_BOARD=" + self.board,
                "VENKALO_BULLETIN=" + os.path.join(self.gen, "BLT5"),
                "VENKALO_LOGS=" + os.path.join(self.board, "caller"),
                "VENKALO_NODES=1 2 3", "VENKALO_ARCHIVE=" + archive, self.script]

    def start(self, archive, as_user=True):
        return subprocess.Popen(self.cron_command(archive), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=self.drop if as_user else None)


def ten_nights(work, venkalo, examples):
    """Runs the ten nights; returns (problems, the board's counts, what the
    nodes wrote, by node)."""
    board = Board(work, venkalo, examples)
    problems = []
    written = {node: b"" for node in NODES}
    for night in range(1, NIGHTS + 1):
        archive, copies, stop, fault = PLAN[night]
        rest = {}
        for node in NODES:
            before, rest[node] = before_and_after(night, node)
            board.write("CALLER%d" % node, before, mode="ab")
            written[node] += before
        inodes = {node: os.stat(board.path("CALLER%d" % node)).st_ino for node in NODES}
        published = read_or_none(os.path.join(board.gen, "BLT5"))
        if fault:
            fault[1][0](board)
        board.set_stop(stop)
        runs = [board.start(archive) for _ in range(copies)]
        results = [(run.wait(timeout=300), run.communicate()) for run in runs]
        board.set_stop("")
        if fault:
            fault[1][1](board)
            if results[0][0] != 1:
                problems.append("night %d: %s, and the script exited %s"
                                % (night, fault[0], results[0][0]))
            if read_or_none(os.path.join(board.gen, "BLT5")) != published:
                problems.append("night %d: %s, and the bulletin changed" % (night, fault[0]))
        # The node writes the rest of its call after the run into the log
        # it holds open, wherever the archive renamed it; its next call
        # begins a new log under the log's name.
        for node in NODES:
            board.write(board.holder(node, inodes[node]), rest[node], mode="ab")
            written[node] += rest[node]
        for status, (out, err) in results:
            killed = status == -9 or status == 137
            if out:
                problems.append("night %d: the script wrote to standard output: %r" % (night, out[:200]))
            if not stop and not fault and status != 0:
                problems.append("night %d: the script exited %s: %s"
                                % (night, status, err.decode(errors="replace")))
            if stop and not killed and status != 0:
                problems.append("night %d: the script, killed at %s, exited %s: %s"
                                % (night, stop, status, err.decode(errors="replace")))
        bulletin = read_or_none(os.path.join(board.gen, "BLT5"))
        if not whole_report(bulletin):
            problems.append("night %d: the bulletin is not one whole report: %r"
                            % (night, (bulletin or b"")[:200]))
        left = sorted(set(os.listdir(board.gen)) - {"BLT5"})
        if left:
            problems.append("night %d: beside the bulletin: %s" % (night, left))
        log = read_or_none(board.path("VENKALO.LOG")) or b""
        if stop != "log" and ("%s: venkalo" % SCRIPT.split(".")[0]).encode() not in log:
            problems.append("night %d: no dated line in VENKALO.LOG" % night)
    archived = os.listdir(os.path.join(board.board, "old")) if os.path.isdir(
        os.path.join(board.board, "old")) else []
    if not archived:
        problems.append("no log was ever archived")
    # A run after the last night counts the rest of the calls in progress.
    final = board.start("never")
    status = final.wait(timeout=300)
    if status != 0:
        problems.append("the run after the last night exited %s: %s"
                        % (status, final.communicate()[1].decode(errors="replace")))
    else:
        final.communicate()
    return problems, counts(read_or_none(board.path("VENKALO.DAT")) or b""), written


def one_run(work, venkalo, written):
    """One plain run over everything the nodes wrote, on a fresh board."""
    os.makedirs(work)
    with open(os.path.join(work, "VENKALO.CFG"), "wb") as f:
        f.write(CONFIGURATION)
    for node in NODES:
        with open(os.path.join(work, "CALLER%d" % node), "wb") as f:
            f.write(written[node])
    subprocess.run([venkalo], cwd=work, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True, timeout=60)
    with open(os.path.join(work, "VENKALO.DAT"), "rb") as f:
        return counts(f.read())


def refused_as_root(work, venkalo, examples):
    """As root the script refuses, says why, and runs nothing."""
    board = Board(work, venkalo, examples)
    board.write("CALLER1", b"".join(night_calls(1, 1)))
    run = board.start("never", as_user=False)
    out, err = run.communicate(timeout=60)
    problems = []
    if run.returncode != 1 or b"refuses to run as root" not in err:
        problems.append("as root: exit %s, %r" % (run.returncode, err[:300]))
    if os.path.exists(board.path("VENKALO.DAT")) or os.listdir(board.gen):
        problems.append("as root: the run was made")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--venkalo", required=True)
    parser.add_argument("--examples", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                           "..", "examples"))
    parser.add_argument("--keep", help="a folder to keep a failed board in")
    args = parser.parse_args(argv)
    args.venkalo = os.path.abspath(args.venkalo)
    # As root the board lives where the board's user can reach it, whatever
    # the clone's folders allow.
    top = tempfile.mkdtemp(prefix="venkalo-nights-", dir="/tmp" if os.geteuid() == 0 else None)
    os.chmod(top, 0o755)
    problems = []
    try:
        work = os.path.join(top, "nights")
        problems, found, written = ten_nights(work, args.venkalo, args.examples)
        expected = one_run(os.path.join(top, "expected"), args.venkalo, written)
        if found != expected:
            problems.append("after the last night: %s, where one run over everything written gives %s"
                            % (sorted(found.items()), sorted(expected.items())))
        if os.geteuid() == 0:
            problems += refused_as_root(os.path.join(top, "root"), args.venkalo, args.examples)
        if problems and args.keep:
            shutil.copytree(work, os.path.join(args.keep, "nights"), symlinks=True, dirs_exist_ok=True)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for problem in problems:
        print("  " + problem)
    print("%s over %d nights: %s" % (SCRIPT, NIGHTS, "FAILED" if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
