/* What every floor shares: the statement's lines read from a text file, and the lines
 * read back from the database written out as text or as the minimal PDF. */
#ifndef TAVORIN_BENCH_FLOORIO_H
#define TAVORIN_BENCH_FLOORIO_H

#include <stddef.h>

typedef struct {
    char** items;
    size_t count, capacity;
} Lines;

void lines_add(Lines* lines, const char* text, size_t size);
/* Every line of the file without its line end; exits with a message when it cannot. */
Lines lines_read(const char* path);
void lines_free(Lines* lines);
/* format "text", "pdf" or "none"; exits with a message on a failure. */
void lines_write(const Lines* lines, const char* format, const char* path);
/* Splits DATABASE.NAME: the database into schema (size bytes, fallback when there is none),
 * and returns NAME. */
const char* split_qualified(const char* qualified, char* schema, size_t size, const char* fallback);
/* Ends the program with a message naming what failed. */
void die(const char* what, const char* detail);

#endif
