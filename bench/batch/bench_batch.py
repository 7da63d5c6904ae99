#!/usr/bin/env python3
"""tavorin batch timed over a billing office's month end: TAVORIN_BENCH_BATCH admissions
(default 200) of about 1,000 transactions each, made by one batch with -j 1, 4 and 16 on the
private PostgreSQL server, and with -j 1 on the embedded database, each beside the same
admissions made by single `tavorin statement --pdf` runs one after another (the peer: what
a clerk's script does without the batch).

Prints one JSON object a line for bench/harness.py: wall milliseconds of the whole batch and
of the single runs, and the statements a second of both."""
import csv
import json
import os
import shutil
import subprocess
import sys
import time
from importlib.machinery import SourceFileLoader

BIN = os.path.dirname(os.path.abspath(__file__))
TAVORIN = os.path.join(BIN, "tavorin")
SCRATCH = os.environ.get("TAVORIN_BENCH_DIR", "/tmp")
COUNT = int(os.environ.get("TAVORIN_BENCH_BATCH", "200"))
TRANSACTIONS = 1000
USER = "BENCHB"

# The settings and the log of the whole-process benchmark, whose driver sits beside this one.
_endtoend = SourceFileLoader("bench_endtoend", os.path.join(BIN, "bench_endtoend")).load_module()
ENV, log = _endtoend.ENV, _endtoend.log


def inpatients(connection, env):
    """The first COUNT inpatient admissions of the database, as (hospital, admission)."""
    listed = subprocess.run([TAVORIN, "admissions", *connection, "--json"], env=env,
                            check=True, stdout=subprocess.PIPE)
    rows = [r for r in json.loads(listed.stdout) if r["kind"] == "I"]
    return [(r["hospitalNumber"], r["admission"]) for r in rows[:COUNT]]


def timed(cmd, env):
    start = time.monotonic()
    subprocess.run(cmd, env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.monotonic() - start) * 1000.0


def singles(connection, admissions, env, work):
    os.makedirs(work, exist_ok=True)
    start = time.monotonic()
    for hospital, admission in admissions:
        subprocess.run([TAVORIN, "statement", *connection, "--hospital-number", hospital,
                        "--admission", admission, "--user", USER, "--pdf",
                        os.path.join(work, admission + ".pdf")], env=env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return (time.monotonic() - start) * 1000.0


def batch(connection, listfile, jobs, env, out):
    shutil.rmtree(out, ignore_errors=True)
    ms = timed([TAVORIN, "batch", *connection, "--admissions", listfile, "--user", USER,
                "--out", out, "-j", str(jobs)], env)
    with open(os.path.join(out, "index.csv"), newline="") as index:
        rows = list(csv.DictReader(index))
    failed = [r for r in rows if r["error_number"]]
    if failed or len(rows) != COUNT:
        raise RuntimeError(f"batch -j {jobs}: {len(rows)} rows, {len(failed)} failed")
    return ms


def emit(name, ours, peer, peer_name, **target):
    row = {"benchmark": name, "ours": round(ours), "peer": round(peer), "unit": "ms",
           "peer_name": peer_name, "ours_per_second": round(COUNT * 1000.0 / ours, 2),
           "peer_per_second": round(COUNT * 1000.0 / peer, 2)}
    row.update(target)
    print(json.dumps(row), flush=True)


def run_backend(label, connection, env, jobs_list, targets):
    admissions = inpatients(connection, env)
    if len(admissions) < COUNT:
        raise RuntimeError(f"{label}: only {len(admissions)} inpatient admissions")
    work = os.path.join(SCRATCH, f"batch-{label}")
    os.makedirs(work, exist_ok=True)
    listfile = os.path.join(work, "admissions.txt")
    with open(listfile, "w") as f:
        for hospital, admission in admissions:
            f.write(f"{hospital} {admission}\n")
    log(f"{label}: {COUNT} single statement runs ...")
    single = singles(connection, admissions, env, os.path.join(work, "single"))
    for jobs in jobs_list:
        log(f"{label}: batch -j {jobs} ...")
        ours = batch(connection, listfile, jobs, env, os.path.join(work, f"j{jobs}"))
        emit(f"{label} batch of {COUNT} admissions x {TRANSACTIONS:,} transactions, -j {jobs}",
             ours, single, f"{COUNT} single statement runs in sequence", **targets.get(jobs, {}))


def main():
    os.makedirs(SCRATCH, exist_ok=True)
    for folder in ("xdg-config", "xdg-data"):
        os.makedirs(os.path.join(SCRATCH, folder), exist_ok=True)
    # Enough patients for COUNT inpatient admissions.
    patients = str(COUNT + COUNT // 2)
    host = os.environ.get("TAVORIN_TEST_PG_HOST")
    if host:
        port = os.environ.get("TAVORIN_TEST_PG_PORT", "5432")
        user = os.environ.get("TAVORIN_TEST_PG_USER", "postgres")
        password = os.environ.get("TAVORIN_TEST_PG_PASSWORD", "")
        env = dict(ENV, PGPASSWORD=password, TAVORIN_PASSWORD=password, TAVORIN_LOGIN=user)
        server = f"postgresql://{user}@{host}:{port}"
        database = "tavorin_bench_batch"
        log(f"loading {patients} patients of {TRANSACTIONS} transactions into PostgreSQL ...")
        subprocess.run([TAVORIN, "init-db", "--postgresql", server, "--database", database,
                        "--create", "--replace", "--patients", patients,
                        "--transactions-per-admission", str(TRANSACTIONS)], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        run_backend("PostgreSQL", ["--server", server, "--database", database], env,
                    (1, 4, 16), {1: {"target": "<= 0.5x the single runs", "max_ratio": 0.5},
                                 4: {"target": ">= 2x faster than the single runs",
                                     "min_speedup": 2.0}})
    else:
        log("PostgreSQL rows skipped: no test server (./run bench starts one)")
    folder = os.path.join(SCRATCH, f"sqlite-batch-{patients}")
    if not os.path.isdir(folder):
        log(f"making {patients} patients of {TRANSACTIONS} transactions ...")
        subprocess.run([TAVORIN, "init-db", folder, "--patients", patients,
                        "--transactions-per-admission", str(TRANSACTIONS)], env=ENV, check=True,
                       stdout=subprocess.DEVNULL)
    run_backend("SQLite", ["--server", "sqlite:" + folder, "--database", "PatientData"], ENV,
                (1,), {1: {"target": "<= 0.5x the single runs", "max_ratio": 0.5}})
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, subprocess.CalledProcessError, ValueError) as error:
        log(f"bench_batch: {error}")
        sys.exit(1)
