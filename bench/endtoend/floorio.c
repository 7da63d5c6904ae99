/*
 * Keeps a growable list of lines that the floor programs fill from a file or from query rows and
 * then write out. lines_add copies the text it is given, so the caller's buffer may be reused at
 * once, and lines_free gives the copies back. Failures to open a file or to finish the output end
 * the program through die, so callers test no return code.
 */
#include "floorio.h"

#include "minipdf.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void die(const char* what, const char* detail) {
    fprintf(stderr, "floor: %s: %s\n", what, detail ? detail : "");
    exit(1);
}

const char* split_qualified(const char* qualified, char* schema, size_t size,
                            const char* fallback) {
    snprintf(schema, size, "%s", fallback);
    const char* dot = strchr(qualified, '.');
    /* With size 64, "Billing.find" puts "Billing" in schema and returns "find". A prefix that
       would not fit with its terminator leaves the fallback in place and returns the whole name. */
    if (!dot || (size_t)(dot - qualified) >= size)
        return qualified;
    memcpy(schema, qualified, (size_t)(dot - qualified));
    schema[dot - qualified] = '\0';
    return dot + 1;
}

void lines_add(Lines* lines, const char* text, size_t size) {
    if (lines->count == lines->capacity) {
        /* Capacity grows from 0 to 1024, then to 3072. */
        lines->capacity = lines->capacity * 2 + 1024;
        lines->items = realloc(lines->items, lines->capacity * sizeof *lines->items);
    }
    char* copy = malloc(size + 1);
    memcpy(copy, text, size);
    copy[size] = '\0';
    lines->items[lines->count++] = copy;
}

Lines lines_read(const char* path) {
    Lines lines = {0};
    FILE* in = fopen(path, "rb");
    if (!in)
        die("cannot read the lines", path);
    char* line = NULL;
    size_t capacity = 0;
    ssize_t n;
    /* getline reuses one buffer for every line and returns -1 at the end; a last line without a
       newline is kept whole. */
    while ((n = getline(&line, &capacity, in)) >= 0) {
        if (n > 0 && line[n - 1] == '\n')
            --n;
        lines_add(&lines, line, (size_t)n);
    }
    free(line);
    fclose(in);
    return lines;
}

void lines_free(Lines* lines) {
    for (size_t i = 0; i < lines->count; ++i)
        free(lines->items[i]);
    free(lines->items);
    lines->items = NULL;
    lines->count = lines->capacity = 0;
}

void lines_write(const Lines* lines, const char* format, const char* path) {
    if (strcmp(format, "none") == 0)
        return;
    if (strcmp(format, "pdf") == 0) {
        if (minipdf_write(path, lines->items, lines->count, 72) != 0)
            die("cannot write the PDF", path);
        return;
    }
    FILE* out = fopen(path, "wb");
    if (!out)
        die("cannot write the text", path);
    for (size_t i = 0; i < lines->count; ++i) {
        fputs(lines->items[i], out);
        fputc('\n', out);
    }
    if (fclose(out) != 0)
        die("cannot write the text", path);
}
