#!/usr/bin/env python3
"""Runs every bench_* program of a release build and prints one table.

Each benchmark prints JSON objects, one a line (see bench/README.md); the harness adds the
ratio and whether the target was met, prints the table and writes the results file."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time


def run_one(path, env):
    print(f"running {os.path.basename(path)} ...", file=sys.stderr, flush=True)
    proc = subprocess.run([path], env=env, stdout=subprocess.PIPE, text=True)
    rows = []
    for line in proc.stdout.splitlines():
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            rows.append(json.loads(line))
        except json.JSONDecodeError:
            continue
    if proc.returncode != 0:
        rows.append({"benchmark": os.path.basename(path), "error": f"exit code {proc.returncode}"})
    return rows


def judge(row):
    ours, peer = row.get("ours"), row.get("peer")
    if isinstance(ours, (int, float)) and isinstance(peer, (int, float)) and peer > 0:
        row["ratio"] = ours / peer
        if "max_ratio" in row:
            row["met"] = row["ratio"] <= row["max_ratio"]
        elif "min_speedup" in row and ours > 0:
            row["met"] = peer / ours >= row["min_speedup"]
    if "max_ours" in row and isinstance(ours, (int, float)):
        row["met"] = row.get("met", True) and ours <= row["max_ours"]
    if "max_memory_mb" in row and "memory_mb" in row:
        row["met"] = row.get("met", True) and row["memory_mb"] <= row["max_memory_mb"]
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the release build folder")
    parser.add_argument("--out", required=True, help="where to write the results as JSON")
    parser.add_argument("only", nargs="*", help="run only benchmarks whose name holds one of these")
    args = parser.parse_args()

    bindir = os.path.join(args.build, "bin")
    programs = sorted(
        os.path.join(bindir, name)
        for name in (os.listdir(bindir) if os.path.isdir(bindir) else [])
        if name.startswith("bench_") and os.access(os.path.join(bindir, name), os.X_OK)
    )
    if args.only:
        programs = [p for p in programs if any(o in os.path.basename(p) for o in args.only)]
    if not programs:
        print("no benchmark programs found in " + bindir, file=sys.stderr)
        return 2

    results = []
    with tempfile.TemporaryDirectory(prefix="tavorin-bench-") as scratch:
        env = dict(os.environ)
        env["TAVORIN_BENCH_DIR"] = scratch
        env["TAVORIN_SOURCE_DIR"] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        for program in programs:
            results.extend(judge(r) for r in run_one(program, env))

    header = f"{'benchmark':<48} {'ours':>12} {'peer':>12} {'ratio':>7}  {'target':<22} result"
    print(header)
    print("-" * len(header))
    for r in results:
        if "error" in r:
            print(f"{r['benchmark']:<48} {'':>12} {'':>12} {'':>7}  {'':<22} ERROR {r['error']}")
            continue
        unit = r.get("unit", "")
        ours = f"{r.get('ours', float('nan')):.2f}{unit}"
        peer = f"{r.get('peer', float('nan')):.2f}{unit}"
        ratio = f"{r['ratio']:.2f}" if "ratio" in r else "-"
        target = r.get("target", "")
        met = {True: "met", False: "MISSED"}.get(r.get("met"), "")
        mem = f" (peak {r['memory_mb']:.0f} MB" if "memory_mb" in r else ""
        if mem:
            mem += f", peer {r['peer_memory_mb']:.0f} MB)" if "peer_memory_mb" in r else ")"
        print(f"{r['benchmark']:<48} {ours:>12} {peer:>12} {ratio:>7}  {target:<22} {met}{mem}")
        if r.get("peer_name"):
            print(f"{'':<48} peer: {r['peer_name']}")
    stamp = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    with open(args.out, "w") as f:
        json.dump({"date": stamp, "results": results}, f, indent=2)
    print(f"\nresults written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
