#!/usr/bin/env python3
"""Times commands in alternation, A B C A B C ..., so that a drift in the
machine's speed during the run touches each of them alike.

    time_alternated.py RUNS NAME=COMMAND ...

COMMAND is split as a shell splits words and run without a shell, its output
thrown away; before every run VENKALO.DAT and VENKALO.BAK are removed from the
working directory. One round that is not counted comes first. Prints
"NAME MEDIAN_SECONDS" for each command on standard output and the spread
(min, median, max) on standard error.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def fresh():
    for name in ("VENKALO.DAT", "VENKALO.BAK"):
        try:
            os.remove(name)
        except FileNotFoundError:
            pass


def seconds_of_one_run(argv):
    fresh()
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    runs = int(sys.argv[1])
    commands = []
    for argument in sys.argv[2:]:
        name, _, command = argument.partition("=")
        commands.append((name, shlex.split(command)))
    times = {name: [] for name, _ in commands}
    for round_number in range(runs + 1):
        for name, argv in commands:
            t = seconds_of_one_run(argv)
            if round_number > 0:
                times[name].append(t)
    for name, _ in commands:
        t = times[name]
        print(f"  {name:8} min {min(t):.4f}  median {statistics.median(t):.4f}  "
              f"max {max(t):.4f} s", file=sys.stderr)
        print(name, statistics.median(t))


if __name__ == "__main__":
    main()
