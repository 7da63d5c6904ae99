#!/usr/bin/env python3
"""A front-end in another language: only ctypes and the C interface of the host library.

Registers the module, creates prjTavorin.clsOpenConnection and prjTavorin.clsMaster by
ProgID against an embedded reference database and reads a master record by name. The
expected values come from the database file itself, read with sqlite3.

usage: ctypes_client.py HOST_LIBRARY MODULE TAVORIN_PROGRAM
"""

import ctypes
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R8, VT_DATE, VT_BSTR, VT_BOOL = 0, 1, 2, 3, 5, 7, 8, 11
METHOD, PROPERTYGET, PROPERTYPUT = 1, 2, 4


class _Value(ctypes.Union):
    _fields_ = [("boolValue", ctypes.c_int16), ("i2", ctypes.c_int16), ("i4", ctypes.c_int32),
                ("r8", ctypes.c_double), ("date", ctypes.c_double), ("text", ctypes.c_char_p)]


class Variant(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int32), ("value", _Value)]


def text(s):
    v = Variant()
    v.type = VT_BSTR
    v.value.text = s.encode("utf-8")
    return v


def boolean(b):
    v = Variant()
    v.type = VT_BOOL
    v.value.boolValue = -1 if b else 0
    return v


class Host:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.TavorinCreateObject.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
        self.lib.TavorinInvoke.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                           ctypes.POINTER(Variant), ctypes.c_int,
                                           ctypes.POINTER(Variant)]
        self.lib.TavorinErrorNumber.argtypes = [ctypes.c_void_p]
        self.lib.TavorinErrorNumber.restype = ctypes.c_int32
        self.lib.TavorinErrorDescription.argtypes = [ctypes.c_void_p]
        self.lib.TavorinErrorDescription.restype = ctypes.c_char_p
        self.lib.TavorinVariantClear.argtypes = [ctypes.POINTER(Variant)]
        self.lib.TavorinRelease.argtypes = [ctypes.c_void_p]
        self.lib.TavorinRegisterServer.argtypes = [ctypes.c_char_p]
        self.lib.TavorinSetRunSetting.argtypes = [ctypes.c_char_p, ctypes.c_char_p]

    def create(self, prog_id):
        handle = ctypes.c_void_p()
        rc = self.lib.TavorinCreateObject(prog_id.encode(), ctypes.byref(handle))
        if rc != 0:
            raise RuntimeError("create %s: %d %s" % (prog_id, rc, self.lib.TavorinErrorDescription(None)))
        return handle

    def invoke(self, obj, member, kind, *args):
        array = (Variant * max(len(args), 1))(*args)
        result = Variant()
        rc = self.lib.TavorinInvoke(obj, member.encode(), kind, array, len(args), ctypes.byref(result))
        if rc != 0:
            raise RuntimeError("%s: rc %d, error %d: %s" % (
                member, rc, self.lib.TavorinErrorNumber(obj),
                self.lib.TavorinErrorDescription(obj).decode("utf-8")))
        if result.type == VT_BSTR:
            value = result.value.text.decode("utf-8")
        elif result.type == VT_BOOL:
            value = result.value.boolValue != 0
        elif result.type in (VT_I2,):
            value = result.value.i2
        elif result.type == VT_I4:
            value = result.value.i4
        elif result.type in (VT_R8, VT_DATE):
            value = result.value.r8
        else:
            value = None
        self.lib.TavorinVariantClear(ctypes.byref(result))
        return value


def keep_alive_on_purpose(handle):
    """Tells LeakSanitizer, when it watches this process, that the host keeps the object
    to the end on purpose: that is the host's choice, not a leak of the component."""
    try:
        ignore = getattr(ctypes.CDLL(None), "__lsan_ignore_object")
    except AttributeError:
        return
    ignore.argtypes = [ctypes.c_void_p]
    ignore(handle)


def standard_error_of(call):
    """What the component writes to this process's standard error while call runs."""
    sys.stderr.flush()
    saved = os.dup(2)
    with tempfile.TemporaryFile() as captured:
        os.dup2(captured.fileno(), 2)
        try:
            call()
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        captured.seek(0)
        return captured.read().decode("utf-8", "replace")


def normalize(value):
    return "" if value is None else str(value).strip(" ").upper()


def main():
    host_path, module_path, program = sys.argv[1:4]
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append("%s: got %r, expected %r" % (what, got, expected))

    with tempfile.TemporaryDirectory() as scratch:
        os.environ["TAVORIN_REGISTRY"] = os.path.join(scratch, "registry.ini")
        database = os.path.join(scratch, "db")
        subprocess.run([program, "init-db", database, "--patients", "6"], check=True,
                       stdout=subprocess.DEVNULL)

        host = Host(host_path)
        if host.lib.TavorinRegisterServer(module_path.encode()) != 0:
            raise RuntimeError("register: %s" % host.lib.TavorinErrorDescription(None))
        with open(os.environ["TAVORIN_REGISTRY"], encoding="utf-8") as registry:
            check("registry names the module", os.path.realpath(module_path) in registry.read(), True)
        host.lib.TavorinSetRunSetting(b"Unattended", b"1")

        connection = host.create("prjTavorin.clsOpenConnection")
        opened = host.invoke(connection, "EstablishedConnection", METHOD,
                             text("sqlite:" + database), text("PatientData"), text(""))
        check("EstablishedConnection", opened, True)

        rows = sqlite3.connect(os.path.join(database, "Billing.sqlite"))
        rows.row_factory = sqlite3.Row
        row = rows.execute("SELECT * FROM tbMaster ORDER BY HospNum LIMIT 1").fetchone()
        master = host.create("prjTavorin.clsMaster")
        # Lower case and blanks around it: the search normalises the number.
        found = host.invoke(master, "OpenMasterFile", METHOD,
                            text(" " + row["HospNum"].lower() + " "), boolean(False))
        check("OpenMasterFile", found, True)
        for prop, column in [("HospitalNumber", "HospNum"), ("LastName", "LastName"),
                             ("FirstName", "FirstName"), ("Town", "Province"),
                             ("EmployerName", "Employer"), ("MotherName", "Mother"),
                             ("SpouseName", "Spouse"), ("PatientStatus", "PatientStatus")]:
            check(prop, host.invoke(master, prop, PROPERTYGET), normalize(row[column]))
        check("SeniorCitizen", host.invoke(master, "SeniorCitizen", PROPERTYGET),
              bool(row["SeniorCitizen"]))
        # Members are names, whatever their case.
        check("lastname", host.invoke(master, "lastname", PROPERTYGET), normalize(row["LastName"]))
        try:
            host.invoke(master, "NoSuchMember", PROPERTYGET)
            failures.append("an unknown member must fail")
        except RuntimeError as e:
            check("unknown member number", "error 438" in str(e), True)

        host.lib.TavorinRelease(master)
        # Releasing the connection object releases the shared connection.
        host.lib.TavorinRelease(connection)
        master = host.create("prjTavorin.clsMaster")
        try:
            host.invoke(master, "OpenMasterFile", METHOD, text(row["HospNum"]), boolean(True))
            failures.append("a released connection must not answer")
        except RuntimeError as e:
            check("released connection", "error 3704" in str(e), True)
        host.lib.TavorinRelease(master)

        # The admission-owner check a front-end asks for: with the database's owner procedure
        # another patient's hospital number is refused; a database without it (a copy from
        # which it is taken out) builds the statement, and the component's notice (standard
        # error in an unattended run) says the owner could not be checked and what to add.
        host.lib.TavorinSetRunSetting(b"CheckAdmission", b"1")
        unchecked = os.path.join(scratch, "unchecked")
        shutil.copytree(database, unchecked)
        removed = sqlite3.connect(os.path.join(unchecked, "Billing.sqlite"))
        removed.execute("DELETE FROM _procedures WHERE name = 'sp_billing_admission_owner'")
        removed.commit()
        removed.close()
        for folder, refused in ((database, True), (unchecked, False)):
            pdf = os.path.join(scratch, "owner-%s.pdf" % os.path.basename(folder))
            host.lib.TavorinSetRunSetting(b"PdfPath", pdf.encode())
            connection = host.create("prjTavorin.clsOpenConnection")
            host.invoke(connection, "EstablishedConnection", METHOD, text("sqlite:" + folder),
                        text("PatientData"), text(""))
            soa = host.create("prjTavorin.clsSOA")
            by_date = Variant()
            by_date.type = VT_I2
            by_date.value.i2 = 1
            for prop, value in [("HospitalNumber", text("H000002")),
                                ("AdmissionNumber", text("A000001")), ("UserId", text("PYTHON")),
                                ("SortingType", by_date)]:
                host.invoke(soa, prop, PROPERTYPUT, value)
            outcome = []

            def show():
                try:
                    host.invoke(soa, "Show_Statement", METHOD)
                    outcome.append("built")
                except RuntimeError as e:
                    outcome.append(str(e))

            err = standard_error_of(show)
            warnings = [line for line in err.splitlines() if line.startswith("Warning: ")]
            if refused:
                check("another patient's number", outcome,
                      ["Show_Statement: rc -5, error 3021: Admission A000001 does not belong to "
                       "hospital number H000002."])
                check("no warning with the owner procedure", warnings, [])
                check("nothing written for a refused number", os.path.exists(pdf), False)
            else:
                check("statement without the owner procedure", outcome, ["built"])
                check("the owner warning", warnings,
                      ["Warning: The owner of admission A000001 could not be checked: the billing "
                       "database has no Billing..sp_billing_admission_owner, so the statement is "
                       "built unchecked; add the admission-owner check with the SQL in "
                       "billingdb/SCHEMA.md, \"Extensions\""])
                check("statement PDF without the owner procedure", os.path.exists(pdf), True)
            host.lib.TavorinRelease(soa)
            host.lib.TavorinRelease(connection)
        host.lib.TavorinSetRunSetting(b"CheckAdmission", b"0")

        # A text statement shown offscreen and written to a PDF; the host then ends with
        # its connection object still alive, as careless hosts do, and must end cleanly.
        # Twice: TavorinUninitialize between them closes the windowing, and the next object
        # opens it again.
        for attempt in ("first", "after TavorinUninitialize"):
            pdf = os.path.join(scratch, "statement-%d.pdf" % len(attempt))
            host.lib.TavorinSetRunSetting(b"PdfPath", pdf.encode())
            host.lib.TavorinSetRunSetting(b"ReportsWritten", b"0")
            connection = host.create("prjTavorin.clsOpenConnection")
            check("connection " + attempt,
                  host.invoke(connection, "EstablishedConnection", METHOD,
                              text("sqlite:" + database), text("PatientData"), text("")), True)
            soa = host.create("prjTavorin.clsSOA")
            sorting = Variant()
            sorting.type = VT_I2
            sorting.value.i2 = 1
            for prop, value in [("HospitalNumber", text(row["HospNum"])),
                                ("AdmissionNumber", text("A000001")), ("UserId", text("PYTHON")),
                                ("SortingType", sorting)]:
                host.invoke(soa, prop, PROPERTYPUT, value)
            host.invoke(soa, "Show_Statement", METHOD)
            check("statement PDF " + attempt, os.path.exists(pdf) and os.path.getsize(pdf) > 0, True)
            host.lib.TavorinRelease(soa)
            if attempt == "first":
                host.lib.TavorinRelease(connection)
                check("uninitialize", host.lib.TavorinUninitialize(), 0)
            else:
                keep_alive_on_purpose(connection)

    if failures:
        print("\n".join(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
