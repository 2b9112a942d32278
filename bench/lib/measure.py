#!/usr/bin/env python3
"""Runs one command and reports its wall time, CPU time and peak memory.

usage: measure.py LOG_FILE COMMAND [ARGS...]

Prints one line: "wall_s cpu_s peak_pss_mib peak_rss_mib exit_status load"
where load is the one-minute load average of the machine before the start
(other work on the machine slows the command down).
CPU time is user + system time of the command and every descendant it
waited for. Peak memory is sampled every 100 ms as the sum of the
proportional set size (Pss in /proc/PID/smaps_rollup) of the command and all
its descendants, so that shared pages count once and every worker process of
a multi-process tool is included; the largest single resident set (the
rusage maximum) is printed beside it. The command's standard output and
error go to LOG_FILE.
"""
import os
import subprocess
import sys
import threading
import time


def children_of(pid):
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found.extend(int(c) for c in f.read().split())
    except OSError:
        pass
    return found


def tree_pss_kib(root):
    total = 0
    pending = [root]
    while pending:
        pid = pending.pop()
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            continue
        pending.extend(children_of(pid))
    return total


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    log_path, command = sys.argv[1], sys.argv[2:]
    peak = [0]
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    with open(log_path, "wb") as log:
        start = time.monotonic()
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
        done = threading.Event()

        def sample():
            while not done.is_set():
                peak[0] = max(peak[0], tree_pss_kib(process.pid))
                done.wait(0.1)

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
        done.set()
        sampler.join()
    code = os.waitstatus_to_exitcode(status)
    cpu = usage.ru_utime + usage.ru_stime
    print(f"{wall:.2f} {cpu:.2f} {peak[0] / 1024:.0f} {usage.ru_maxrss / 1024:.0f} {code} {load}")


if __name__ == "__main__":
    main()
