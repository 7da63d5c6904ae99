#!/usr/bin/env python3
"""The tavorin program timed as a clerk runs it: one whole process per statement, from its
start to its exit, beside floors written in C that do the same database work on the same
files (bench/endtoend/floor_*.c). Each pair runs in turn (ours, floor, ours, floor, ...);
the medians are compared, and every row carries the peak resident size of both sides.

Prints one JSON object a line for bench/harness.py. TAVORIN_BENCH_ROUNDS sets the runs
of each side (default 5)."""
import json
import os
import re
import sqlite3
import statistics
import subprocess
import sys

BIN = os.path.dirname(os.path.abspath(__file__))
TAVORIN = os.path.join(BIN, "tavorin")
ROUNDS = int(os.environ.get("TAVORIN_BENCH_ROUNDS", "5"))
SCRATCH = os.environ.get("TAVORIN_BENCH_DIR", "/tmp")
HOSPITAL, ADMISSION, USER = "H000001", "A000001", "BENCH"
SEARCH = "sp_Search_For_Patient_Transactions_In_Billing_Tables_With_Room_And_Doctor_As_Least_Priority"
DETAILED_SEARCH = "sp_Search_For_Patient_Transactions_In_Billing_Tables_Detailed_Consolidated"
CONSOLIDATED_SEARCH = "Billing.sp_billing_search_for_patient_transactions_Corvane"
HEADER = ["--hospital-company", "ST. RAPHAEL MEDICAL CENTER", "--hospital-address",
          "123 AURORA BLVD., QUEZON CITY", "--tin", "TIN 000-123-456-000"]

ENV = dict(os.environ)
ENV.update({"QT_QPA_PLATFORM": "offscreen", "TZ": "UTC", "LC_ALL": "C.UTF-8",
            "TAVORIN_CLOCK": "2026-12-22T10:30:00", "TAVORIN_PASSWORD": "",
            "XDG_CONFIG_HOME": os.path.join(SCRATCH, "xdg-config"),
            "XDG_DATA_HOME": os.path.join(SCRATCH, "xdg-data")})


def log(text):
    print(text, file=sys.stderr, flush=True)


def run(cmd, env=ENV):
    """One whole process, started by the small measure launcher: its wall milliseconds
    and its peak resident size in MB."""
    proc = subprocess.run([os.path.join(BIN, "measure")] + cmd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    err = proc.stderr.decode(errors="replace").strip()
    last = err.splitlines()[-1] if err else ""
    if proc.returncode != 0 or not last.startswith("measure: "):
        raise RuntimeError(f"{' '.join(cmd[:3])} ... failed ({proc.returncode}): {err[-400:]}")
    fields = last.split()
    return float(fields[1]), int(fields[3]) / 1024.0


def paired(ours, floors, rounds=ROUNDS, env=ENV):
    """ours and each floor in turn, after one run of each that is not counted."""
    every = [ours] + floors
    for cmd in every:
        run(cmd, env)
    times = [[] for _ in every]
    peaks = [0.0 for _ in every]
    for _ in range(rounds):
        for i, cmd in enumerate(every):
            ms, peak = run(cmd, env)
            times[i].append(ms)
            peaks[i] = max(peaks[i], peak)
    return [statistics.median(t) for t in times], peaks


def emit(name, ours, peer, peer_name, ours_peak, peer_peak, target="", max_ratio=None,
         max_memory=None, max_ours=None):
    row = {"benchmark": name, "ours": round(ours, 1), "peer": round(peer, 1), "unit": "ms",
           "peer_name": peer_name, "target": target, "memory_mb": round(ours_peak, 1),
           "peer_memory_mb": round(peer_peak, 1)}
    if max_ratio is not None:
        row["max_ratio"] = max_ratio
    if max_memory is not None:
        row["max_memory_mb"] = max_memory
    if max_ours is not None:
        row["max_ours"] = max_ours
    print(json.dumps(row), flush=True)


def embedded_face_bytes(pdf):
    """The bytes of the font files a PDF embeds, as stored (deflated): what a writer that
    embeds the same subset adds to the minimal writer's file."""
    data = open(pdf, "rb").read()
    total = 0
    for match in re.finditer(rb"/Length1 \d+ /Length (\d+)|/Length (\d+)[^>]*/Length1 ", data):
        total += int(match.group(1) or match.group(2))
    return total


def searches(folder):
    """The searches the program runs for the admission, as (procedure, second parameter) for
    the text statement and for the consolidated one: an admission that came from an
    outpatient visit reads that visit's transactions with its own, through the procedures
    that take both numbers and sort them together, as the program does."""
    with sqlite3.connect(f"file:{os.path.join(folder, 'Billing.sqlite')}?mode=ro",
                         uri=True) as db:
        row = db.execute("SELECT OPDIdnum FROM tbPatient WHERE IdNum = ? AND OPDIdnum IS NOT "
                         "NULL AND TRIM(OPDIdnum) <> ''", (ADMISSION,)).fetchone()
    if row:
        opd = row[0].strip().upper()
        return (DETAILED_SEARCH, opd), (CONSOLIDATED_SEARCH + "_Consolidated", opd)
    return (SEARCH, "1"), (CONSOLIDATED_SEARCH, "")


def statement(server, database, flags, out_flag, out):
    return [TAVORIN, "statement", "--server", server, "--database", database,
            "--hospital-number", HOSPITAL, "--admission", ADMISSION, "--user", USER,
            *HEADER, *flags, out_flag, out]


def make_sqlite(transactions):
    folder = os.path.join(SCRATCH, f"sqlite-{transactions}")
    if not os.path.isdir(folder):
        log(f"making an admission of {transactions} transactions ...")
        subprocess.run([TAVORIN, "init-db", folder, "--patients", "1",
                        "--transactions-per-admission", str(transactions)], env=ENV,
                       check=True, stdout=subprocess.DEVNULL)
    return folder


def sqlite_rows(transactions, targets):
    folder = make_sqlite(transactions)
    server = "sqlite:" + folder
    tag = f"{transactions:,}"
    floor = os.path.join(BIN, "floor_sqlite")
    (search, second), (consolidated_search, consolidated_second) = searches(folder)
    work = os.path.join(SCRATCH, f"out-{transactions}")
    os.makedirs(work, exist_ok=True)
    text, summary = os.path.join(work, "text.txt"), os.path.join(work, "summary.txt")
    # The lines each floor stores are the program's own, taken from one run first.
    run(statement(server, "PatientData", [], "--text", text))
    run(statement(server, "PatientData", ["--summary-only"], "--text", summary))

    def floors(lines, fmt, out):
        return [[floor, folder, search, ADMISSION, second, USER, lines, mode, fmt, out]
                for mode in ("phase", "autocommit")]

    log(f"statement --text, {tag} transactions ...")
    (ours, phase, auto), (p0, p1, p2) = paired(
        statement(server, "PatientData", [], "--text", os.path.join(work, "a.txt")),
        floors(text, "text", os.path.join(work, "f.txt")))
    target = targets.get("text")
    emit(f"statement --text, {tag} transactions", ours, phase,
         "C floor, one transaction per phase", p0, p1,
         "<= 1.5x, peak <= 35 MiB" if target else "", target, 35 if target else None)
    emit(f"statement --text, {tag} transactions", ours, auto, "C floor, autocommit", p0, p2)
    text_floor = phase

    log(f"statement --summary-only, {tag} transactions ...")
    (ours, phase, auto), (p0, p1, p2) = paired(
        statement(server, "PatientData", ["--summary-only"], "--text",
                  os.path.join(work, "a.txt")),
        floors(summary, "text", os.path.join(work, "f.txt")))
    target = targets.get("summary")
    emit(f"statement --summary-only, {tag} transactions", ours, phase,
         "C floor, one transaction per phase", p0, p1, "<= 2x" if target else "", target)
    emit(f"statement --summary-only, {tag} transactions", ours, auto, "C floor, autocommit",
         p0, p2)

    log(f"statement --pdf, {tag} transactions ...")
    ours_text_cmd = statement(server, "PatientData", [], "--text", os.path.join(work, "a.txt"))
    (ours, phase, ours_text, mini, enscript), (p0, p1, _, p3, _) = paired(
        statement(server, "PatientData", [], "--pdf", os.path.join(work, "a.pdf")),
        [floors(text, "pdf", os.path.join(work, "f.pdf"))[0], ours_text_cmd,
         [os.path.join(BIN, "floor_pdf"), text, os.path.join(work, "m.pdf")],
         ["sh", "-c", 'enscript -q -B -r -f Courier7 -L72 -p - "$0" | ps2pdf - "$1"', text,
          os.path.join(work, "e.pdf")]])
    emit(f"statement --pdf, {tag} transactions", ours, phase,
         "C floor, one transaction per phase, minimal PDF writer", p0, p1)
    target = targets.get("pdf")
    emit(f"statement --pdf, {tag} transactions: render step", ours - ours_text, mini,
         "minimal PDF writer (whole process) of the same lines; ours: --pdf less --text", p0,
         p3, "<= 1.5x" if target else "", 1.5 if target else None)
    if target:
        ours_kb = os.path.getsize(os.path.join(work, "a.pdf")) / 1024
        mini_kb = os.path.getsize(os.path.join(work, "m.pdf")) / 1024
        face_kb = embedded_face_bytes(os.path.join(work, "a.pdf")) / 1024
        row = {"benchmark": f"statement --pdf, {tag} transactions: file size", "ours":
               round(ours_kb, 1), "peer": round(mini_kb + face_kb, 1), "unit": "KB",
               "peer_name": f"minimal PDF writer ({mini_kb:.0f} KB) with the same font subset "
               f"({face_kb:.0f} KB) embedded", "target": "<= 1x", "max_ratio": 1.0}
        print(json.dumps(row), flush=True)
    emit(f"statement --pdf, {tag} transactions: render step", ours - ours_text, enscript,
         "enscript | ps2pdf of the same lines", p0, p3)

    log(f"consolidated --pdf, {tag} transactions ...")
    pdf = os.path.join(work, "c.pdf")
    consolidated = [TAVORIN, "consolidated", "--server", server, "--database", "PatientData",
                    "--hospital-number", HOSPITAL, "--admission", ADMISSION, "--pdf", pdf]
    run(consolidated)
    form = os.path.join(work, "consolidated.txt")
    subprocess.run(["pdftotext", "-layout", pdf, form], check=True)
    (ours, floor_ms), (p0, p1) = paired(
        consolidated, [[floor, folder, consolidated_search, ADMISSION, consolidated_second, USER,
                        form, "read", "pdf", os.path.join(work, "cf.pdf")]])
    target = targets.get("consolidated")
    emit(f"consolidated --pdf, {tag} transactions", ours, floor_ms,
         "C floor: the transaction search, the form's text by the minimal PDF writer", p0, p1,
         "<= 2x" if target else "", target)
    return text_floor


def tiny_row():
    folder = make_sqlite(10)
    server = "sqlite:" + folder
    work = os.path.join(SCRATCH, "out-10")
    os.makedirs(work, exist_ok=True)
    text = os.path.join(work, "text.txt")
    run(statement(server, "PatientData", [], "--text", text))
    search, second = searches(folder)[0]
    log("statement --text, 10 transactions ...")
    (ours, phase), (p0, p1) = paired(
        statement(server, "PatientData", [], "--text", os.path.join(work, "a.txt")),
        [[os.path.join(BIN, "floor_sqlite"), folder, search, ADMISSION, second, USER, text,
          "phase", "text", os.path.join(work, "f.txt")]], rounds=max(ROUNDS, 9))
    emit("statement --text, 10 transactions (whole process)", ours, phase,
         "C floor, one transaction per phase", p0, p1, "ours <= 25 ms", max_ours=25)


def postgres_rows(transactions):
    host = os.environ.get("TAVORIN_TEST_PG_HOST")
    floor = os.path.join(BIN, "floor_pg")
    if not host or not os.path.exists(floor):
        log("PostgreSQL rows skipped: no test server (./run bench starts one) or no libpq floor")
        return
    port = os.environ.get("TAVORIN_TEST_PG_PORT", "5432")
    user = os.environ.get("TAVORIN_TEST_PG_USER", "postgres")
    password = os.environ.get("TAVORIN_TEST_PG_PASSWORD", "")
    database = f"tavorin_bench_{transactions}"
    env = dict(ENV, PGPASSWORD=password, TAVORIN_PASSWORD=password, TAVORIN_LOGIN=user)
    server = f"postgresql://{user}@{host}:{port}"
    log(f"loading {transactions} transactions into PostgreSQL ...")
    subprocess.run([TAVORIN, "init-db", "--postgresql", server, "--database", database,
                    "--create", "--replace", "--patients", "1", "--transactions-per-admission",
                    str(transactions)], env=env, check=True, stdout=subprocess.DEVNULL)
    work = os.path.join(SCRATCH, f"pg-{transactions}")
    os.makedirs(work, exist_ok=True)
    text = os.path.join(work, "text.txt")
    ours_cmd = statement(server, database, [], "--text", os.path.join(work, "a.txt"))
    subprocess.run(statement(server, database, [], "--text", text), env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    conninfo = f"host={host} port={port} user={user} dbname={database}"
    # The server's admission is made as the embedded one of the same size is.
    search, second = searches(make_sqlite(transactions))[0]
    floors = [[floor, conninfo, search, ADMISSION, second, USER, text, mode, "text",
               os.path.join(work, "f.txt")] for mode in ("pipeline", "percall")]
    log(f"PostgreSQL statement --text, {transactions:,} transactions ...")
    (ours, pipe, percall), (p0, p1, p2) = paired(ours_cmd, floors, env=env)
    name = f"PostgreSQL statement --text, {transactions:,} transactions"
    emit(name, ours, pipe, "libpq floor, pipelined, one transaction", p0, p1, "<= 1.3x", 1.3)
    emit(name, ours, percall, "libpq floor, one prepared call per line", p0, p2)


def main():
    os.makedirs(SCRATCH, exist_ok=True)
    for folder in ("xdg-config", "xdg-data"):
        os.makedirs(os.path.join(SCRATCH, folder), exist_ok=True)
    tiny_row()
    for transactions in (1000, 5000, 20000):
        targets = ({"text": 1.5, "summary": 2.0, "pdf": 2.0, "consolidated": 2.0}
                   if transactions == 20000 else {})
        sqlite_rows(transactions, targets)
    postgres_rows(20000)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, subprocess.CalledProcessError) as error:
        log(f"bench_endtoend: {error}")
        sys.exit(1)
