/* The bare database work of one text statement on the embedded database, as a C program
 * with the SQLite library alone: the same files and settings, the same transaction search
 * and line-store statements (taken from the procedure catalogs), the same lines.
 *
 *   floor_sqlite DIR [DATABASE.]SEARCH ADMISSION KIND USER LINES
 *                phase|autocommit|read text|pdf|none OUT
 *
 * KIND is the search's second parameter: the admission kind, or the number of the outpatient
 * visit whose transactions a search reads with the admission's.
 * phase: deleting the user's lines and inserting the new ones is one transaction;
 * autocommit: every statement commits on its own; read: only the search (the lines are
 * then written out as given, for a statement that stores none). */
#include "floorio.h"

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static sqlite3* db;

static void check(int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        die(what, sqlite3_errmsg(db));
}

static void exec(const char* sql) {
    char* error = NULL;
    if (sqlite3_exec(db, sql, NULL, NULL, &error) != SQLITE_OK)
        die(sql, error);
}

/* The one step of a catalog procedure, prepared. */
static sqlite3_stmt* procedure(const char* schema, const char* name) {
    char sql[512];
    snprintf(sql, sizeof sql, "SELECT sql FROM %s._procedures WHERE lower(name) = lower(?1)",
             schema);
    sqlite3_stmt* lookup = NULL;
    check(sqlite3_prepare_v2(db, sql, -1, &lookup, NULL), "catalog");
    sqlite3_bind_text(lookup, 1, name, -1, SQLITE_STATIC);
    if (sqlite3_step(lookup) != SQLITE_ROW)
        die("no such procedure", name);
    sqlite3_stmt* stmt = NULL;
    check(sqlite3_prepare_v2(db, (const char*)sqlite3_column_text(lookup, 0), -1, &stmt, NULL),
          name);
    sqlite3_finalize(lookup);
    return stmt;
}

int main(int argc, char** argv) {
    if (argc != 10) {
        fprintf(stderr, "usage: floor_sqlite DIR SEARCH ADMISSION KIND USER LINES "
                        "phase|autocommit|read text|pdf|none OUT\n");
        return 2;
    }
    const char *dir = argv[1], *search = argv[2], *admission = argv[3], *kind = argv[4],
               *user = argv[5], *mode = argv[7], *format = argv[8], *out = argv[9];
    Lines lines = lines_read(argv[6]);
    char path[4096];
    snprintf(path, sizeof path, "%s/PatientData.sqlite", dir);
    check(sqlite3_open(path, &db), "open");
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    /* The program's sorter budget (the main database's cache): a long search sorts in memory. */
    exec("PRAGMA main.cache_size=-16384;");
    sqlite3_busy_timeout(db, 120000);
    static const char* attached[] = {"Billing", "Station", "Build_file"};
    for (int i = 0; i < 3; ++i) {
        char sql[4200];
        snprintf(sql, sizeof sql, "ATTACH DATABASE '%s/%s.sqlite' AS %s", dir, attached[i],
                 attached[i]);
        exec(sql);
        snprintf(sql, sizeof sql, "PRAGMA %s.journal_mode=WAL; PRAGMA %s.synchronous=NORMAL;",
                 attached[i], attached[i]);
        exec(sql);
    }

    /* The transaction search, every value read as text. */
    /* SEARCH is NAME in the default database or DATABASE.NAME. */
    char schema[64];
    search = split_qualified(search, schema, sizeof schema, "main");
    sqlite3_stmt* find = procedure(schema, search);
    sqlite3_bind_text(find, 1, admission, -1, SQLITE_STATIC);
    sqlite3_bind_text(find, 2, kind, -1, SQLITE_STATIC);
    size_t bytes = 0;
    int rc;
    while ((rc = sqlite3_step(find)) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(find); ++c)
            bytes += (size_t)sqlite3_column_bytes(find, c);
    check(rc, search);
    sqlite3_finalize(find);

    if (strcmp(mode, "read") == 0) {
        lines_write(&lines, format, out);
        sqlite3_close(db);
        lines_free(&lines);
        return bytes == (size_t)-1;
    }

    const int phase = strcmp(mode, "phase") == 0;
    sqlite3_stmt* remove = procedure("Billing", "sp_billing_soa_delete_lines");
    sqlite3_stmt* add = procedure("Billing", "sp_billing_soa_add_line");
    sqlite3_stmt* get = procedure("Billing", "sp_billing_soa_get_lines");
    if (phase)
        exec("BEGIN");
    sqlite3_bind_text(remove, 1, user, -1, SQLITE_STATIC);
    check(sqlite3_step(remove), "delete");
    for (size_t i = 0; i < lines.count; ++i) {
        sqlite3_bind_text(add, 1, lines.items[i], -1, SQLITE_STATIC);
        sqlite3_bind_int(add, 2, (int)i + 2);
        sqlite3_bind_text(add, 3, user, -1, SQLITE_STATIC);
        check(sqlite3_step(add), "insert");
        sqlite3_reset(add);
    }
    if (phase)
        exec("COMMIT");

    /* Reading the lines back, as the report does. */
    Lines back = {0};
    sqlite3_bind_text(get, 1, user, -1, SQLITE_STATIC);
    while ((rc = sqlite3_step(get)) == SQLITE_ROW)
        lines_add(&back, (const char*)sqlite3_column_text(get, 1),
                  (size_t)sqlite3_column_bytes(get, 1));
    check(rc, "read back");
    lines_write(&back, format, out);
    sqlite3_finalize(remove);
    sqlite3_finalize(add);
    sqlite3_finalize(get);
    sqlite3_close(db);
    lines_free(&back);
    lines_free(&lines);
    return 0;
}
