/* The least a text-to-PDF writer does: every line in one monospaced standard font (not
 * embedded), a fixed number of lines to a page, each page's content deflated. The floor
 * that the statement's PDF output is measured against. */
#ifndef TAVORIN_BENCH_MINIPDF_H
#define TAVORIN_BENCH_MINIPDF_H

#include <stddef.h>

/* Writes the lines (UTF-8, no line ends) to path; 0 on success. */
int minipdf_write(const char* path, char* const* lines, size_t count, int linesPerPage);

#endif
