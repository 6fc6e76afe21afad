"""Runs venkalo on random boards and compares what it leaves with the model.

For each seed: a random board is written, copied, the program runs in the
copy (stdout to a file, stdin from /dev/null), and the model runs on the
original. The report, VENKALO.DAT, VENKALO.BAK (whether it exists, and
its bytes: the old VENKALO.DAT when the model keeps one, else what the board
held) and every other file must match byte for byte, and the exit status
must be 0. A failing board is kept in a directory that is named on the
output; the exit status is then 1.

The model follows the program's rules for files a sysop has edited by hand
(Unix line ends, records off their line, names that load back); with
--hand-edits the boards hold such files too (random_board.py). The model's
saved VENKALO.DAT must also load back into the table it was saved from.

Usage: compare_run.py --venkalo PATH --seeds A-B
                      [--hand-edits] [--keep DIR] [--jobs N]
                      [--options "OPTIONS"]

--options are given to the program on every run; a "{board}" in them stands
for the board's directory, and the program then starts in its parent.
With --strict the exit status may also be 1.
"""

import argparse
import concurrent.futures
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import random_board  # noqa: E402
import venkalo_model  # noqa: E402

CONTEXT = 40


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            seeds += range(int(a), int(b) + 1)
        else:
            seeds.append(int(part))
    return seeds


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def tree_files(root):
    files = {}
    for dirpath, _, names in os.walk(root):
        for name in names:
            path = os.path.join(dirpath, name)
            files[os.path.relpath(path, root)] = read_or_none(path)
    return files


def shown(data, start, end):
    return repr(data[max(0, start):end])


def difference(what, expected, actual, sides=("model", "program")):
    """A description of the first difference, or None when equal; the
    bytes shown are labelled with `sides`, the expected side's first."""
    if expected == actual:
        return None
    if expected is None or actual is None:
        return "%s: expected %s, found %s" % (
            what, "absent" if expected is None else "%d bytes" % len(expected),
            "absent" if actual is None else "%d bytes" % len(actual))
    i = next((k for k in range(min(len(expected), len(actual)))
              if expected[k] != actual[k]), min(len(expected), len(actual)))
    width = max(len(s) for s in sides) + 2
    return ("%s: first difference at byte %d (expected %d bytes, found %d)\n"
            "  %s%s\n  %s%s" % (
                what, i, len(expected), len(actual),
                (sides[0] + ":").ljust(width),
                shown(expected, i - CONTEXT, i + CONTEXT),
                (sides[1] + ":").ljust(width),
                shown(actual, i - CONTEXT, i + CONTEXT)))


def run_program(venkalo, run_dir, report_path, timeout, options=""):
    words = [w.replace("{board}", run_dir) for w in shlex.split(options)]
    cwd = os.path.dirname(run_dir) if "{board}" in options else run_dir
    with open(report_path, "wb") as out, open(os.devnull, "rb") as nul:
        try:
            done = subprocess.run([venkalo] + words, cwd=cwd, stdin=nul,
                                  stdout=out, stderr=subprocess.PIPE,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, b"timed out"
    return done.returncode, done.stderr


def expected_files(board, result):
    """Every file the board should hold after the run, by relative path."""
    files = tree_files(board)
    if result.statistics is not None:
        files["VENKALO.DAT"] = result.statistics
    if result.backup is not None:
        files["VENKALO.BAK"] = result.backup
    return files


def compare_files(expected, actual):
    problems = []
    for name in ("VENKALO.DAT", "VENKALO.BAK"):
        problems.append(difference(name, expected.get(name),
                                   actual.get(name)))
    for name in sorted(set(expected) | set(actual)):
        if name not in ("VENKALO.DAT", "VENKALO.BAK"):
            problems.append(difference("file " + name, expected.get(name),
                                       actual.get(name)))
    return [p for p in problems if p]


def reads_back(text):
    """Whether a text saved unquoted as an item loads back as itself."""
    return venkalo_model.Channel(text + b",").read_item(
        venkalo_model.TEXT) == text


def round_trip_problems(result):
    """What goes wrong when the saved VENKALO.DAT is loaded again: the same
    records must come back, up to the first one with a date that would not
    read back as itself (only names are saved so that they load back), and
    that record's name as well; when every date reads back, the load must
    not keep the file as damaged."""
    if result.statistics is None:
        return []
    # A first record longer than 64 KiB whose quoted name holds an LF leaves
    # no CR in the probe: the file then reads with Unix line ends, and that
    # LF as a line end. Only a hand edit makes such a name.
    if venkalo_model.has_unix_lines(result.statistics):
        return []
    # A first name that begins with a byte-order mark's bytes is saved
    # quoted, but one that also holds a double quote cannot be: the loader
    # then drops those bytes as the mark. Only a hand edit makes such a name.
    if result.statistics.startswith(b"\xef\xbb\xbf"):
        return []
    doors, damaged = venkalo_model.loaded_statistics(result.statistics)
    saved = [(d.name, d.times, d.minutes, d.last, d.first)
             for d in result.doors]
    loaded = [(d.name, d.times, d.minutes, d.last, d.first) for d in doors]
    whole = next((k for k, d in enumerate(saved)
                  if not (reads_back(d[3]) and reads_back(d[4]))), len(saved))
    problems = []
    for k in range(min(whole + 1, len(saved))):
        got = loaded[k] if k < len(loaded) else None
        if got is None or (got != saved[k] if k < whole
                           else got[0] != saved[k][0]):
            problems.append("round trip: record %d saved as %r loads as %r"
                            % (k + 1, saved[k], got))
            break
    if whole == len(saved) and len(loaded) != len(saved):
        problems.append("round trip: %d records saved, %d load" % (
            len(saved), len(loaded)))
    if whole == len(saved) and damaged:
        problems.append("round trip: the saved file would be kept as damaged")
    return problems


# How the program tells each reason a visit is left uncounted, in its one
# line about them.
UNCOUNTED_WORDS = {
    "open at end": rb"(\d+) still open when the last node's log ended",
    "ended by next log": rb"(\d+) left open by one node's log when the next began with a door opened",
    "opened again": rb"(\d+) whose log opened a door again before the visit ended",
}


def uncounted_difference(expected, stderr):
    """What differs between the visits the model left uncounted and those
    standard error tells, reason by reason; None when they agree."""
    line = next((l for l in stderr.splitlines() if b"left uncounted by the counting rules" in l), b"")
    told = {}
    for reason, words in UNCOUNTED_WORDS.items():
        found = re.search(words, line)
        told[reason] = int(found.group(1)) if found else 0
    if told == expected:
        return None
    return "uncounted visits: the model leaves %r, standard error tells %r" % (expected, told)


def check_seed(seed, venkalo, timeout, hand_edits=False, options=""):
    """(seed, work directory, problems); the directory is removed if clean.
    hand_edits: boards with hand-edited files; options: given to the
    program. The model always follows the rules for hand-edited files."""
    work = tempfile.mkdtemp(prefix="venkalo-oracle-%d-" % seed)
    board = os.path.join(work, "board")
    run_dir = os.path.join(work, "run")
    random_board.make_board(seed, board, hand_edits)
    shutil.copytree(board, run_dir, symlinks=True)
    status, stderr = run_program(venkalo, run_dir,
                                 os.path.join(work, "report.out"), timeout,
                                 options)
    problems = []
    try:
        result = venkalo_model.run_board(board, hand_edits=True)
        problems += round_trip_problems(result)
    except Exception:
        return seed, work, ["model failed:\n" + traceback.format_exc()]
    with open(os.path.join(work, "model-report.out"), "wb") as f:
        f.write(result.report)
    # Under --strict a run that did not do its whole job exits 1 and saves
    # nothing; one that did exits 0.
    strict = "--strict" in shlex.split(options)
    if strict and not result.whole:
        result.statistics = result.backup = None
    expected_status = 0 if not strict or result.whole else 1
    if status != expected_status:
        problems.append("exit status %s where %s, stderr %r" % (status, expected_status, stderr[:500]))
    if not any(o in shlex.split(options) for o in ("--new-only", "--mark-counted")):
        problems.append(uncounted_difference(result.uncounted, stderr))
    actual_report = read_or_none(os.path.join(work, "report.out"))
    problems.append(difference("report", result.report, actual_report))
    problems += compare_files(expected_files(board, result),
                              tree_files(run_dir))
    problems = [p for p in problems if p]
    if not problems:
        shutil.rmtree(work)
    return seed, work, problems


def keep(work, keep_dir, seed):
    target = os.path.join(keep_dir, "seed-%d" % seed)
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(keep_dir, exist_ok=True)
    shutil.move(work, target)
    return target


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--venkalo", required=True)
    ap.add_argument("--seeds", required=True, help="A-B or A,B,C")
    ap.add_argument("--hand-edits", action="store_true",
                    help="boards with hand-edited files, and the model's "
                         "rules for them")
    ap.add_argument("--keep", default=os.path.join(tempfile.gettempdir(),
                                                   "venkalo-oracle-failures"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--options", default="",
                    help="given to the program; {board} is the board")
    args = ap.parse_args(argv)
    venkalo = os.path.abspath(args.venkalo)
    seeds = parse_seeds(args.seeds)
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(check_seed, s, venkalo, args.timeout,
                            args.hand_edits, args.options)
                for s in seeds]
        return tell_results(jobs, args.keep, "board")


def tell_results(jobs, keep_dir, what):
    """Prints each failing seed with its problems and keeps its `what` in
    keep_dir; then the count of seeds that agree. The exit status."""
    failures = 0
    for job in jobs:
        seed, work, problems = job.result()
        if problems:
            failures += 1
            kept = keep(work, keep_dir, seed)
            print("seed %d: MISMATCH (%s kept in %s)" % (seed, what, kept))
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
    print("%d of %d seeds agree" % (len(jobs) - failures, len(jobs)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
