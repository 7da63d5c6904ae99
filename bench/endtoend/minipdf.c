/*
 * Writes the PDF in one forward pass, adding up the bytes written so that each object's offset is
 * known for the cross-reference table at the end. Object numbers follow from the page count alone,
 * so the page tree can name pages that are not written yet. Each page's operators are gathered in
 * one buffer, deflated into a second and written with their length; both buffers are reused from
 * page to page.
 */
#include "minipdf.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

typedef struct {
    char* data;
    size_t size, capacity;
} Buffer;

static void put(Buffer* b, const char* text, size_t n) {
    if (b->size + n > b->capacity) {
        b->capacity = (b->size + n) * 2 + 4096;
        b->data = realloc(b->data, b->capacity);
    }
    memcpy(b->data + b->size, text, n);
    b->size += n;
}

static void puts_(Buffer* b, const char* text) {
    put(b, text, strlen(text));
}

/* A line as a PDF string: the specials escaped, two-byte UTF-8 (Latin-1 letters such as
 * N with tilde) as one WinAnsi byte. */
static void putLine(Buffer* b, const char* line) {
    put(b, "(", 1);
    const unsigned char* s = (const unsigned char*)line;
    size_t end = strlen(line);
    while (end > 0 && s[end - 1] == ' ')
        --end;
    for (size_t i = 0; i < end; ++i) {
        unsigned char c = s[i];
        if (c == '(' || c == ')' || c == '\\') {
            char e[2] = {'\\', (char)c};
            put(b, e, 2);
        } else if (c >= 0xC0 && c < 0xE0 && i + 1 < end) {
            /* N with tilde arrives as C3 91: (3 << 6) | 0x11 is 0xD1, written as the octal escape
               \321. */
            char e[8];
            snprintf(e, sizeof e, "\\%03o", ((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            put(b, e, strlen(e));
            ++i;
        } else if (c < 0x80) {
            put(b, (const char*)&c, 1);
        }
    }
    /* The ' operator moves down one line before it shows the string, so an empty line still takes
       its place on the page. */
    puts_(b, ") '\n");
}

int minipdf_write(const char* path, char* const* lines, size_t count, int linesPerPage) {
    FILE* out = fopen(path, "wb");
    if (!out)
        return 1;
    /* Rounds up: 145 lines at 72 a page give (145 + 71) / 72 = 3 pages. No lines still give one
       page. linesPerPage must be above zero. */
    const size_t pages = count == 0 ? 1 : (count + (size_t)linesPerPage - 1) / (size_t)linesPerPage;
    /* Objects: 1 catalog, 2 page tree, 3 font, then a page and its content for each page. */
    const size_t objects = 3 + 2 * pages;
    long* offsets = calloc(objects + 1, sizeof *offsets);
    long at = 0;
    char head[256];
    /* Letter landscape, half-inch margins, the widest statement line (120) across. */
    const double width = 792, height = 612, margin = 36;
    const double pitch = (height - 2 * margin) / linesPerPage;
    /* Courier glyphs are 0.6 of the font size wide, so 120 of them fill 720 points at size 10. At
       72 lines a page the pitch is 540 / 72 = 7.5, which then caps the size at 7.5. */
    double size = (width - 2 * margin) / (120 * 0.6);
    if (size > pitch)
        size = pitch;
    at += fprintf(out, "%%PDF-1.4\n%%\xE2\xE3\xCF\xD3\n");
    offsets[1] = at;
    at += fprintf(out, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    offsets[2] = at;
    at += fprintf(out, "2 0 obj\n<< /Type /Pages /Count %zu /Kids [", pages);
    for (size_t p = 0; p < pages; ++p)
        at += fprintf(out, "%zu 0 R ", 4 + 2 * p);
    at += fprintf(out, "] >>\nendobj\n");
    offsets[3] = at;
    at += fprintf(out, "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier "
                       "/Encoding /WinAnsiEncoding >>\nendobj\n");
    Buffer text = {0};
    Buffer packed = {0};
    for (size_t p = 0; p < pages; ++p) {
        text.size = 0;
        /* The start lies one pitch above the first baseline, because the ' operator steps down
           first. At 72 lines a page it is 582.375, and the first line lands on 574.875. */
        snprintf(head, sizeof head, "BT /F1 %.2f Tf %.3f TL %.2f %.3f Td\n", size, pitch, margin,
                 height - margin - pitch * 0.5 + size * 0.35 + pitch);
        puts_(&text, head);
        for (size_t i = p * (size_t)linesPerPage; i < count && i < (p + 1) * (size_t)linesPerPage;
             ++i)
            putLine(&text, lines[i]);
        puts_(&text, "ET\n");
        uLongf packedSize = compressBound(text.size);
        if (packed.capacity < packedSize) {
            packed.capacity = packedSize;
            packed.data = realloc(packed.data, packed.capacity);
        }
        /* packedSize goes in as the room available and comes back as the deflated length, which
           /Length and fwrite then use. */
        compress2((Bytef*)packed.data, &packedSize, (const Bytef*)text.data, text.size, 6);
        const size_t page = 4 + 2 * p;
        offsets[page] = at;
        at += fprintf(out,
                      "%zu 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.0f %.0f] "
                      "/Resources << /Font << /F1 3 0 R >> >> /Contents %zu 0 R >>\nendobj\n",
                      page, width, height, page + 1);
        offsets[page + 1] = at;
        at += fprintf(out, "%zu 0 obj\n<< /Length %lu /Filter /FlateDecode >>\nstream\n", page + 1,
                      (unsigned long)packedSize);
        at += (long)fwrite(packed.data, 1, packedSize, out);
        at += fprintf(out, "\nendstream\nendobj\n");
    }
    const long xref = at;
    fprintf(out, "xref\n0 %zu\n0000000000 65535 f \n", objects + 1);
    /* Each entry must be exactly 20 bytes, hence the space before the newline. Entry 0, the free
       one, is written above, so offsets[0] stays unused. */
    for (size_t i = 1; i <= objects; ++i)
        fprintf(out, "%010ld 00000 n \n", offsets[i]);
    fprintf(out, "trailer\n<< /Size %zu /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", objects + 1,
            xref);
    free(text.data);
    free(packed.data);
    free(offsets);
    return fclose(out) == 0 ? 0 : 1;
}
