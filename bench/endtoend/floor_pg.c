/* The bare database work of one text statement on PostgreSQL, as a C program with libpq
 * alone: the same database, the same transaction search function and line-store
 * functions, the same lines, the deletion and the lines in one transaction.
 *
 *   floor_pg CONNINFO [SCHEMA.]SEARCH ADMISSION KIND USER LINES
 *            percall|pipeline|read text|pdf|none OUT
 *
 * percall: one prepared call per line, each waiting for its answer; pipeline: the same
 * calls sent in libpq's pipeline mode, answers read after one sync; read: only the search.
 * The password comes from PGPASSWORD. */
#include "floorio.h"

#include <ctype.h>
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static PGconn* db;

static void expect(PGresult* result, const char* what) {
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        die(what, PQerrorMessage(db));
    PQclear(result);
}

static void prepare(const char* name, const char* sql, int params) {
    expect(PQprepare(db, name, sql, params, NULL), name);
}

int main(int argc, char** argv) {
    if (argc != 10) {
        fprintf(stderr, "usage: floor_pg CONNINFO SEARCH ADMISSION KIND USER LINES "
                        "percall|pipeline|read text|pdf|none OUT\n");
        return 2;
    }
    const char *search = argv[2], *admission = argv[3], *kind = argv[4], *user = argv[5],
               *mode = argv[7], *format = argv[8], *out = argv[9];
    Lines lines = lines_read(argv[6]);
    db = PQconnectdb(argv[1]);
    if (PQstatus(db) != CONNECTION_OK)
        die("connect", PQerrorMessage(db));

    /* The search function: its name as the server folds it, at most 63 bytes. */
    char schema[64];
    search = split_qualified(search, schema, sizeof schema, "public");
    for (char* c = schema; *c; ++c)
        *c = (char)tolower((unsigned char)*c);
    char name[64];
    size_t n = 0;
    for (; search[n] && n < 63; ++n)
        name[n] = (char)tolower((unsigned char)search[n]);
    name[n] = '\0';
    char sql[256];
    snprintf(sql, sizeof sql, "SELECT * FROM %s.%s($1, $2)", schema, name);
    const char* searchArgs[] = {admission, kind};
    PGresult* found = PQexecParams(db, sql, 2, NULL, searchArgs, NULL, NULL, 0);
    if (PQresultStatus(found) != PGRES_TUPLES_OK)
        die(search, PQerrorMessage(db));
    size_t bytes = 0;
    for (int r = 0; r < PQntuples(found); ++r)
        for (int c = 0; c < PQnfields(found); ++c)
            bytes += strlen(PQgetvalue(found, r, c));
    PQclear(found);

    if (strcmp(mode, "read") == 0) {
        lines_write(&lines, format, out);
        PQfinish(db);
        lines_free(&lines);
        return bytes == (size_t)-1;
    }

    prepare("remove", "SELECT billing.sp_billing_soa_delete_lines($1)", 1);
    prepare("add", "SELECT billing.sp_billing_soa_add_line($1, CAST($2 AS smallint), $3)", 3);
    prepare("get", "SELECT * FROM billing.sp_billing_soa_get_lines($1)", 1);
    expect(PQexec(db, "BEGIN"), "begin");
    const char* removeArgs[] = {user};
    expect(PQexecPrepared(db, "remove", 1, removeArgs, NULL, NULL, 0), "delete");
    const int pipelined = strcmp(mode, "pipeline") == 0;
    if (pipelined && !PQenterPipelineMode(db))
        die("pipeline mode", PQerrorMessage(db));
    char number[16];
    for (size_t i = 0; i < lines.count; ++i) {
        snprintf(number, sizeof number, "%zu", i + 2);
        const char* args[] = {lines.items[i], number, user};
        if (pipelined) {
            if (!PQsendQueryPrepared(db, "add", 3, args, NULL, NULL, 0))
                die("send", PQerrorMessage(db));
        } else {
            expect(PQexecPrepared(db, "add", 3, args, NULL, NULL, 0), "insert");
        }
    }
    if (pipelined) {
        if (!PQpipelineSync(db))
            die("sync", PQerrorMessage(db));
        for (size_t i = 0; i < lines.count; ++i) {
            expect(PQgetResult(db), "insert");
            PGresult* end = PQgetResult(db); /* the NULL after each query's result */
            if (end)
                die("insert", "a second result");
        }
        PGresult* sync = PQgetResult(db);
        if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC)
            die("sync", PQerrorMessage(db));
        PQclear(sync);
        if (!PQexitPipelineMode(db))
            die("pipeline mode", PQerrorMessage(db));
    }
    expect(PQexec(db, "COMMIT"), "commit");

    const char* getArgs[] = {user};
    PGresult* read = PQexecPrepared(db, "get", 1, getArgs, NULL, NULL, 0);
    if (PQresultStatus(read) != PGRES_TUPLES_OK)
        die("read back", PQerrorMessage(db));
    Lines back = {0};
    const int text = PQfnumber(read, "\"LineText\"") >= 0 ? PQfnumber(read, "\"LineText\"")
                                                          : PQfnumber(read, "linetext");
    for (int r = 0; r < PQntuples(read); ++r)
        lines_add(&back, PQgetvalue(read, r, text < 0 ? 1 : text),
                  (size_t)PQgetlength(read, r, text < 0 ? 1 : text));
    PQclear(read);
    lines_write(&back, format, out);
    PQfinish(db);
    lines_free(&back);
    lines_free(&lines);
    return 0;
}
