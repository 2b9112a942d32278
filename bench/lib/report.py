#!/usr/bin/env python3
"""Prints the whole-run table and the goals from bench/run-all.sh's results.

usage: report.py RESULTS.tsv WORKERS CORES

Each results row: case, tool, workers, wall s, CPU s, peak MiB (summed PSS of
the process tree), tiles, exit status, encoding floor s ("-" when not
measured), the machine's one-minute load average before the run. Prints a
plain table, the goals with their figures, and the same table in Markdown
for bench/README.md.
"""
import sys

GOALS = {  # case: the least speed-up over GDAL's own tool, in wall and CPU time
    "flat-png": 5.0,
    "photo-png": 2.5,
    "photo-jpeg-mbtiles": 10.0,
}
EFFICIENCY = 1.5      # CPU time at most this times the encoding floor
MEMORY_MIB = 1024     # peak at 8 workers
WORKER_MIB = 100      # peak(N) <= peak(1) + (N - 1) x this
SCALING = 0.75        # speed-up with N workers at least this x N


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def load_rows(path):
    rows = []
    with open(path) as f:
        for line in f:
            case, tool, workers, wall, cpu, peak, tiles, status, floor, load = line.rstrip("\n").split("\t")
            rows.append(dict(case=case, tool=tool, workers=int(workers), wall=float(wall), cpu=float(cpu),
                             peak=float(peak), tiles=int(tiles), ok=status == "0", floor=number(floor),
                             load=load))
    return rows


def find(rows, case, tool=None, workers=None, peer=False):
    """The first row of the case run by `tool` (or, with peer, by a tool other
    than velmora) with `workers` workers."""
    for row in rows:
        if row["case"] != case or (workers is not None and row["workers"] != workers):
            continue
        if (peer and row["tool"] == "velmora") or (tool and row["tool"] != tool):
            continue
        return row
    return None


def cells(rows, workers):
    table = []
    for row in rows:
        ratio = floor = ""
        peer = find(rows, row["case"], workers=workers, peer=True)
        if row["tool"] == "velmora" and row["ok"] and peer and peer["ok"] and row["workers"] == workers:
            ratio = f"{peer['wall'] / row['wall']:.1f}x / {peer['cpu'] / row['cpu']:.1f}x"
        if row["floor"]:
            floor = f"{row['floor']:.1f} ({row['cpu'] / row['floor']:.2f}x)"
        status = "" if row["ok"] else " (failed)"
        table.append([row["case"], row["tool"] + status, str(row["workers"]), f"{row['wall']:.2f}",
                      f"{row['cpu']:.2f}", f"{row['peak']:.0f}", str(row["tiles"]), ratio, floor, row["load"]])
    return table


HEADER = ["case", "tool", "P", "wall s", "CPU s", "peak MiB", "tiles", "ratio wall/CPU", "encode floor s (CPU/floor)",
          "load"]


def goals(rows, workers):
    lines = []

    def verdict(ok):
        return "met   " if ok else "MISSED"

    for case, least in GOALS.items():
        mine, peer = find(rows, case, "velmora", workers), find(rows, case, workers=workers, peer=True)
        if not (mine and peer and mine["ok"] and peer["ok"]):
            lines.append(f"MISSED {case}: >= {least}x faster than {peer['tool'] if peer else 'GDAL'}: a run failed or is missing")
            continue
        wall, cpu = peer["wall"] / mine["wall"], peer["cpu"] / mine["cpu"]
        lines.append(f"{verdict(wall >= least and cpu >= least)} {case}: >= {least}x faster than {peer['tool']}: "
                     f"wall {wall:.2f}x, CPU {cpu:.2f}x")
    for row in rows:
        if row["tool"] == "velmora" and row["workers"] == workers and row["ok"] and row["floor"]:
            factor = row["cpu"] / row["floor"]
            lines.append(f"{verdict(factor <= EFFICIENCY)} {row['case']}: CPU <= {EFFICIENCY}x encoding floor: "
                         f"{row['cpu']:.1f} s / {row['floor']:.1f} s = {factor:.2f}x")
    for case in GOALS:
        many, one = find(rows, case, "velmora", workers), find(rows, case, "velmora", 1)
        if many and many["ok"] and workers == 8:
            lines.append(f"{verdict(many['peak'] <= MEMORY_MIB)} {case}: peak <= {MEMORY_MIB} MiB at 8 workers: "
                         f"{many['peak']:.0f} MiB")
        if many and one and many["ok"] and one["ok"] and workers > 1:
            bound = one["peak"] + (workers - 1) * WORKER_MIB
            lines.append(f"{verdict(many['peak'] <= bound)} {case}: peak({workers}) <= peak(1) + "
                         f"{workers - 1} x {WORKER_MIB} MiB: {many['peak']:.0f} <= {bound:.0f} MiB")
            speedup = one["wall"] / many["wall"]
            lines.append(f"{verdict(speedup >= SCALING * workers)} {case}: {workers} workers >= "
                         f"{SCALING * workers:.1f}x faster than 1: {speedup:.2f}x")
    return lines


def main():
    rows = load_rows(sys.argv[1])
    workers, cores = int(sys.argv[2]), int(sys.argv[3])
    table = cells(rows, workers)
    widths = [max(len(r[i]) for r in [HEADER] + table) for i in range(len(HEADER))]
    print(f"\n{workers} workers on a machine with {cores} cores")
    for row in [HEADER] + table:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)))
    print("\nGoals:")
    for line in goals(rows, workers):
        print("  " + line)
    print("\nMarkdown:\n")
    print("| " + " | ".join(HEADER) + " |")
    print("|" + "---|" * len(HEADER))
    for row in table:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
