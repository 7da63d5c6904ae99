/* The minimal text-to-PDF writer on its own: floor_pdf LINES OUT.pdf */
#include "floorio.h"

#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor_pdf LINES OUT.pdf\n");
        return 2;
    }
    Lines lines = lines_read(argv[1]);
    lines_write(&lines, "pdf", argv[2]);
    lines_free(&lines);
    return 0;
}
