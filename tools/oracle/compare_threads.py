#!/usr/bin/env python3
"""Runs venkalo with one thread and with several on the same random boards.

Each board is copied twice; one copy is run with VENKALO_THREADS=1, the other
with VENKALO_THREADS=N. The report, standard error, the exit status and
every file the runs leave (VENKALO.DAT, VENKALO.BAK, VENKALO.POS, ...) must
be the same bytes. Boards come from random_board.py; --nodes gives more
nodes (the logs of nodes above four are the nodes' logs again, shuffled).
"""
import argparse
import concurrent.futures
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_run  # noqa: E402
import random_board  # noqa: E402

OPTION_SETS = ["", "-v", "--strict", "--strict -v", "--dry-run -v"]


def run(venkalo, run_dir, threads, options, timeout):
    env = dict(os.environ, VENKALO_THREADS=str(threads))
    with open(os.devnull, "rb") as nul:
        done = subprocess.run([venkalo] + shlex.split(options), cwd=run_dir, stdin=nul,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, env=env)
    return done.returncode, done.stdout, done.stderr


def more_nodes(rng, board, nodes):
    """Raises the board's node count to `nodes` and gives the new nodes logs
    made of the old ones' lines: many nodes, logs that start inside a visit."""
    for root, _, files in os.walk(board):
        for name in files:
            if name.lower() == "venkalo.cfg":
                path = os.path.join(root, name)
                lines = open(path, "rb").read().split(b"\r\n")
                if len(lines) > 2 and lines[2].strip().isdigit():
                    lines[2] = b"%d" % nodes
                    open(path, "wb").write(b"\r\n".join(lines))
    logs = []
    for root, _, files in os.walk(board):
        for name in files:
            if name[-1:].isdigit() and not name.upper().startswith("VENKALO"):
                logs.append((root, name))
    if not logs:
        return
    root, name = logs[0]
    stem = name.rstrip("0123456789")
    texts = [open(os.path.join(r, n), "rb").read() for r, n in logs]
    for node in range(1, nodes + 1):
        if os.path.exists(os.path.join(root, stem + str(node))) or rng.random() < 0.1:
            continue
        text = rng.choice(texts)
        lines = text.split(b"\r\n")
        start = rng.randint(0, len(lines))
        end = rng.randint(start, len(lines))
        with open(os.path.join(root, stem + str(node)), "wb") as f:
            f.write(b"\r\n".join(lines[start:end]))


def check_seed(seed, venkalo, threads, nodes, hand_edits, timeout):
    work = tempfile.mkdtemp(prefix="venkalo-threads-%d-" % seed)
    board = os.path.join(work, "board")
    random_board.make_board(seed, board, hand_edits)
    rng = random.Random("threads %d" % seed)
    if nodes:
        more_nodes(rng, board, rng.randint(2, nodes))
    options = rng.choice(OPTION_SETS)
    results = []
    # Both runs in one directory, since what they tell names its files.
    run_dir = os.path.join(work, "run")
    for count in (1, threads):
        shutil.rmtree(run_dir, ignore_errors=True)
        shutil.copytree(board, run_dir, symlinks=True)
        try:
            status, out, err = run(venkalo, run_dir, count, options, timeout)
        except subprocess.TimeoutExpired:
            return seed, work, ["timeout with %d threads" % count]
        results.append((status, out, err, compare_run.tree_files(run_dir)))
    problems = []
    one, many = results
    sides = ("1 thread", "%d threads" % threads)
    if one[0] != many[0]:
        problems.append("exit status %s with one thread, %s with %d" % (one[0], many[0], threads))
    problems.append(compare_run.difference("report", one[1], many[1], sides))
    problems.append(compare_run.difference("stderr", one[2], many[2], sides))
    for name in sorted(set(one[3]) | set(many[3])):
        problems.append(compare_run.difference(name, one[3].get(name), many[3].get(name), sides))
    problems = [p for p in problems if p]
    if problems:
        problems.insert(0, "options %r" % options)
    else:
        shutil.rmtree(work)
    return seed, work, problems


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--venkalo", required=True)
    ap.add_argument("--seeds", required=True, help="A-B or A,B,C")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--nodes", type=int, default=0,
                    help="up to this many nodes on each board (0: as made)")
    ap.add_argument("--hand-edits", action="store_true")
    ap.add_argument("--keep", default=os.path.join(tempfile.gettempdir(),
                                                   "venkalo-threads-failures"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--timeout", type=float, default=60)
    args = ap.parse_args(argv)
    venkalo = os.path.abspath(args.venkalo)
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(check_seed, s, venkalo, args.threads, args.nodes,
                            args.hand_edits, args.timeout)
                for s in compare_run.parse_seeds(args.seeds)]
        return compare_run.tell_results(jobs, args.keep, "board")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
