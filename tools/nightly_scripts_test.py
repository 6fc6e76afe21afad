"""Five nights of a three-node board run by each of the nightly scripts in
examples/, as the board's own user, with one thing going wrong on night 2
and mended on night 3. After night 5 every door's times used and minutes
used must equal those of one run over all five nights' logs: no visit lost,
none counted twice.

As root the scripts run as uid 65534 on a board it owns under /tmp (so that
a file made unreadable is unreadable to the run); as anyone else they run as
that user.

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
DOORS = ("LORD", "TRIVIA", "TW2002", "BRE")
CALLERS = ("JOHN DOE", "JANE ROE", "ANNA B")
CONFIGURATION = b"01-01-27\r\nCALLER\r\n3\r\n"


def record(text):
    return text.ljust(62).encode("ascii") + b"\r\n"


def night_log(night, node):
    """The calls node `node` writes on night `night`: finished calls only,
    each with one door visit or two, times and minutes set by the numbers."""
    data = b""
    date = "01-%02d-27" % night
    minute = 60 * node + 7 * night
    for call in range(1 + (night + node) % 3):
        name = CALLERS[(night + node + call) % len(CALLERS)]
        start = minute
        data += record("%s (%02d:%02d) (%d) %s (14400E) (G) SPRINGFIELD, IL"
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
        minute += 5
    return data


def board_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def counts(statistics):
    """Door name -> (times used, minutes used), from VENKALO.DAT's bytes."""
    table = {}
    for line in statistics.split(b"\r\n"):
        if not line or line.startswith(b"\x1a"):
            continue
        items = line.split(b",")
        table[items[0].strip().decode("ascii")] = (int(items[1]), int(items[2]))
    return table


class Board:
    """A scratch board in `root`, owned by the board's user when root runs
    the test; every command of the nights runs as that user."""

    def __init__(self, root, venkalo, examples):
        self.root = root
        self.board = os.path.join(root, "main")
        self.gen = os.path.join(root, "gen")
        os.makedirs(self.board)
        os.makedirs(self.gen)
        self.venkalo = os.path.join(root, "venkalo")
        shutil.copy(venkalo, self.venkalo)
        self.scripts = os.path.join(root, "scripts")
        os.makedirs(self.scripts)
        for script in SCRIPTS:
            shutil.copy(os.path.join(examples, script), self.scripts)
        self.write("VENKALO.CFG", CONFIGURATION)
        self.as_root = os.geteuid() == 0
        if self.as_root:
            for folder, dirs, files in os.walk(root):
                for name in [folder] + [os.path.join(folder, f) for f in dirs + files]:
                    os.lchown(name, BOARD_USER, BOARD_USER)
            os.chmod(root, 0o755)

    def path(self, name):
        return os.path.join(self.board, name)

    def write(self, name, data, mode="wb"):
        with open(self.path(name), mode) as out:
            out.write(data)
        if getattr(self, "as_root", False):
            os.lchown(self.path(name), BOARD_USER, BOARD_USER)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def drop(self):
        if self.as_root:
            os.setgroups([])
            os.setgid(BOARD_USER)
            os.setuid(BOARD_USER)

    def script(self, name, env=None):
        environment = dict(os.environ, VENKALO=self.venkalo, VENKALO_BOARD=self.board,
                           VENKALO_BULLETIN=os.path.join(self.gen, "BLT5"))
        environment.update(env or {})
        return subprocess.run(["sh", os.path.join(self.scripts, name)], env=environment,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              preexec_fn=self.drop, timeout=120)


# What goes wrong on night 2: (name, what to do before the run, what mends
# it before night 3, runs that night).
def unreadable(name):
    return lambda b: os.chmod(b.path(name), 0o000), lambda b: os.chmod(b.path(name), 0o644)


def full_disk():
    target = lambda b: os.path.join(b.gen, "BLT5.NEW")

    def spoil(b):
        os.symlink("/dev/full", target(b))

    def mend(b):
        if os.path.lexists(target(b)):
            os.remove(target(b))
    return spoil, mend


def configuration(data):
    return (lambda b: b.write("VENKALO.CFG", data),
            lambda b: b.write("VENKALO.CFG", CONFIGURATION))


NOTHING = (lambda b: None, lambda b: None)

FAULTS = [
    ("a log unreadable", unreadable("CALLER2"), 1),
    ("the report onto a full disk", full_disk(), 1),
    ("the node count mistyped", configuration(b"01-01-27\r\nCALLER\r\nthree\r\n"), 1),
    ("VENKALO.CFG cut to two items", configuration(b"01-01-27\r\nCALLER\r\n"), 1),
    ("VENKALO.DAT unreadable", unreadable("VENKALO.DAT"), 1),
    ("a second run the same night", NOTHING, 2),
]

SCRIPTS = ["nightly-kept-logs.sh", "nightly-rotate.sh"]


def five_nights(work, venkalo, examples, script, fault):
    """Runs the five nights; returns (problems, the board's counts)."""
    name, (spoil, mend), runs = fault
    board = Board(work, venkalo, examples)
    problems = []
    env = {"VENKALO_LOGS": "CALLER", "VENKALO_NODES": "1 2 3"}
    for night in range(1, 6):
        for node in NODES:
            board.write("CALLER%d" % node, night_log(night, node), mode="ab")
        if night == 2:
            spoil(board)
        bulletin = os.path.join(board.gen, "BLT5")
        published = board_bytes(bulletin)
        statuses = [board.script(script, env) for _ in range(runs if night == 2 else 1)]
        if night == 2:
            mend(board)
            # The fault must have failed the night, and left the bulletin.
            if runs == 1 and statuses[0].returncode == 0:
                problems.append("night 2: the script exited 0 in spite of the fault")
            if runs == 1 and board_bytes(bulletin) != published:
                problems.append("night 2: the bulletin changed in spite of the fault")
        for result in statuses:
            if night != 2 and result.returncode != 0:
                problems.append("night %d: the script exited %d: %s"
                                % (night, result.returncode, result.stderr.decode(errors="replace")))
    if not os.path.exists(os.path.join(board.gen, "BLT5")):
        problems.append("no bulletin after night 5")
    return problems, counts(board.read("VENKALO.DAT"))


def one_run(work, venkalo):
    """One plain run over all five nights' logs, on a fresh board."""
    os.makedirs(work)
    with open(os.path.join(work, "VENKALO.CFG"), "wb") as f:
        f.write(CONFIGURATION)
    for node in NODES:
        with open(os.path.join(work, "CALLER%d" % node), "wb") as f:
            f.write(b"".join(night_log(night, node) for night in range(1, 6)))
    subprocess.run([venkalo], cwd=work, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True, timeout=60)
    with open(os.path.join(work, "VENKALO.DAT"), "rb") as f:
        return counts(f.read())


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--venkalo", required=True)
    parser.add_argument("--examples", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                           "..", "examples"))
    parser.add_argument("--keep", help="a folder to keep failed boards in")
    args = parser.parse_args(argv)
    args.venkalo = os.path.abspath(args.venkalo)
    # As root the board lives where the board's user can reach it, whatever
    # the clone's folders allow.
    top = tempfile.mkdtemp(prefix="venkalo-nights-", dir="/tmp" if os.geteuid() == 0 else None)
    os.chmod(top, 0o755)
    failed = 0
    try:
        expected = one_run(os.path.join(top, "expected"), args.venkalo)
        for script in SCRIPTS:
            for number, fault in enumerate(FAULTS):
                work = os.path.join(top, "%s-%d" % (script, number))
                problems, found = five_nights(work, args.venkalo, args.examples, script, fault)
                if found != expected:
                    problems.append("after night 5: %s, where one run over all nights gives %s"
                                    % (sorted(found.items()), sorted(expected.items())))
                verdict = "ok" if not problems else "FAILED"
                print("%s, %s on night 2: %s" % (script, fault[0], verdict))
                for problem in problems:
                    print("  " + problem)
                if problems:
                    failed += 1
                    if args.keep:
                        shutil.copytree(work, os.path.join(args.keep, os.path.basename(work)),
                                        symlinks=True, dirs_exist_ok=True)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    total = len(SCRIPTS) * len(FAULTS)
    print("%d passed, %d failed" % (total - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
