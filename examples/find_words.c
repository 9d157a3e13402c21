/*
 * find_words: counts and locates every occurrence of a word in a file with the
 * zorCH substring search, and the lines that hold it with the byte search.
 *
 *   find_words FILE WORD
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zorch.h"

static unsigned char* ReadFile(const char* path, long* size) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) return NULL;
    fseek(file, 0, SEEK_END);
    *size = ftell(file);
    fseek(file, 0, SEEK_SET);
    unsigned char* text = malloc((size_t)*size + 1);
    if (text != NULL && fread(text, 1, (size_t)*size, file) != (size_t)*size) {
        free(text);
        text = NULL;
    }
    fclose(file);
    return text;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s FILE WORD\n", argv[0]);
        return 2;
    }
    long size = 0;
    unsigned char* text = ReadFile(argv[1], &size);
    if (text == NULL || size > 0x7FFFFFFF) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const unsigned char* word = (const unsigned char*)argv[2];
    int32_t wordLen = (int32_t)strlen(argv[2]);

    const LibVersionInfo* version = zorchGetLibVersion();
    printf("%s %s, searching %ld bytes for \"%s\"\n", version->name, version->versionText, size, argv[2]);

    int32_t count = 0, offset = 0, line = 1, lineStart = 0;
    for (;;) {
        int32_t found;
        StatusCode status = zorsFind_8u(text + offset, (int32_t)size - offset, word, wordLen, &found);
        if (status != StatusOk) {
            fprintf(stderr, "search failed with status %d\n", (int)status);
            return 1;
        }
        if (found < 0) break;
        int32_t at = offset + found;
        /* Count the line feeds between the last hit's line and this one. */
        for (;;) {
            int32_t feed;
            zorsFindC_8u(text + lineStart, at - lineStart, '\n', &feed);
            if (feed < 0) break;
            lineStart += feed + 1;
            ++line;
        }
        ++count;
        printf("  line %d, byte %d\n", line, at);
        offset = at + 1;
    }
    printf("%d occurrence%s\n", count, count == 1 ? "" : "s");
    free(text);
    return 0;
}
