"""Runs venkalo on random boards and compares what it leaves with the model.

For each seed: a random board is written, copied, the program runs in the
copy (stdout to a file, stdin from /dev/null), and the model runs on the
original. The report, VENKALO.DAT, VENKALO.BAK and every other file must
match byte for byte, and the exit status must be 0. A failing board is kept
in a directory that is named on the output; the exit status is then 1.

Usage: compare_run.py --venkalo PATH --seeds A-B [--keep DIR] [--jobs N]
"""

import argparse
import concurrent.futures
import os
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


def difference(what, expected, actual):
    """A description of the first difference, or None when equal."""
    if expected == actual:
        return None
    if expected is None or actual is None:
        return "%s: expected %s, found %s" % (
            what, "absent" if expected is None else "%d bytes" % len(expected),
            "absent" if actual is None else "%d bytes" % len(actual))
    i = next((k for k in range(min(len(expected), len(actual)))
              if expected[k] != actual[k]), min(len(expected), len(actual)))
    return ("%s: first difference at byte %d (expected %d bytes, found %d)\n"
            "  model:   %s\n  program: %s" % (
                what, i, len(expected), len(actual),
                shown(expected, i - CONTEXT, i + CONTEXT),
                shown(actual, i - CONTEXT, i + CONTEXT)))


def run_program(venkalo, run_dir, report_path, timeout):
    with open(report_path, "wb") as out, open(os.devnull, "rb") as nul:
        try:
            done = subprocess.run([venkalo], cwd=run_dir, stdin=nul,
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


def check_seed(seed, venkalo, timeout):
    """(seed, work directory, problems); the directory is removed if clean."""
    work = tempfile.mkdtemp(prefix="venkalo-oracle-%d-" % seed)
    board = os.path.join(work, "board")
    run_dir = os.path.join(work, "run")
    random_board.make_board(seed, board)
    shutil.copytree(board, run_dir, symlinks=True)
    status, stderr = run_program(venkalo, run_dir,
                                 os.path.join(work, "report.out"), timeout)
    problems = []
    try:
        result = venkalo_model.run_board(board)
    except Exception:
        return seed, work, ["model failed:\n" + traceback.format_exc()]
    with open(os.path.join(work, "model-report.out"), "wb") as f:
        f.write(result.report)
    if status != 0:
        problems.append("exit status %s, stderr %r" % (status, stderr[:500]))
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
    ap.add_argument("--keep", default=os.path.join(tempfile.gettempdir(),
                                                   "venkalo-oracle-failures"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--timeout", type=float, default=60)
    args = ap.parse_args(argv)
    venkalo = os.path.abspath(args.venkalo)
    seeds = parse_seeds(args.seeds)
    failures = 0
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(check_seed, s, venkalo, args.timeout)
                for s in seeds]
        for job in jobs:
            seed, work, problems = job.result()
            if problems:
                failures += 1
                kept = keep(work, args.keep, seed)
                print("seed %d: MISMATCH (board kept in %s)" % (seed, kept))
                for p in problems:
                    print("  " + p.replace("\n", "\n  "))
    print("%d of %d seeds agree" % (len(seeds) - failures, len(seeds)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
