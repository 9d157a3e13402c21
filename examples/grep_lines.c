/*
 * grep_lines: prints the lines of a file that match a regular expression, with
 * the match and its groups, using the compiled-pattern calls of zorCH.
 *
 *   grep_lines PATTERN FILE [OPTIONS]
 *
 * OPTIONS are the option letters (i, m, s, x). A pattern that does not compile
 * is shown with a caret under the byte where the fault lies.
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
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s PATTERN FILE [OPTIONS]\n", argv[0]);
        return 2;
    }
    const char* pattern = argv[1];
    const char* options = argc == 4 ? argv[3] : "";

    /* The state holds pointers into itself: allocated once, never moved. */
    int32_t size;
    if (zorsRegExpGetSize(pattern, &size) != StatusOk) return 1;
    RegExpState* state = malloc((size_t)size); /* malloc aligns for any type */
    int32_t errOffset = 0;
    StatusCode status = zorsRegExpInit(pattern, options, state, &errOffset);
    if (status != StatusOk) {
        fprintf(stderr, "%s: %s\n  %s\n  %*s^\n", zorchStatusName(status), zorchStatusMessage(status), pattern,
                (int)errOffset, "");
        free(state);
        return 1;
    }

    long fileSize = 0;
    unsigned char* text = ReadFile(argv[2], &fileSize);
    if (text == NULL || fileSize > 0x7FFFFFFF) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        free(text);
        free(state);
        return 1;
    }

    /* One record for the whole match and one for each group. */
    int32_t slots = state->captureSlotCount;
    RegExpMatch* records = malloc(sizeof(RegExpMatch) * (size_t)slots);
    int32_t lineStart = 0, lineNumber = 0, matched = 0;
    while (lineStart < (int32_t)fileSize) {
        int32_t lineLength;
        zorsFindC_8u(text + lineStart, (int32_t)fileSize - lineStart, '\n', &lineLength);
        if (lineLength < 0) lineLength = (int32_t)fileSize - lineStart;
        ++lineNumber;

        /* Each line is a subject of its own: ^ and $ hold at its ends. */
        int32_t count = slots;
        status = zorsRegExpFind_8u(text + lineStart, lineLength, state, records, &count);
        if (status < 0) {
            fprintf(stderr, "line %d: %s\n", (int)lineNumber, zorchStatusName(status));
            break;
        }
        if (count > 0) {
            ++matched;
            printf("%d: %.*s\n", (int)lineNumber, (int)lineLength, (const char*)text + lineStart);
            printf("   match \"%.*s\" at %d", (int)records[0].length, (const char*)records[0].start,
                   (int)(records[0].start - (text + lineStart)));
            for (int32_t k = 1; k < count; ++k) {
                if (records[k].length < 0)
                    printf(", group %d unset", (int)k);
                else
                    printf(", group %d \"%.*s\"", (int)k, (int)records[k].length, (const char*)records[k].start);
            }
            printf("\n");
        }
        lineStart += lineLength + 1;
    }
    if (status >= 0) printf("%d of %d lines match\n", (int)matched, (int)lineNumber);
    free(records);
    free(text);
    free(state);
    return status < 0 ? 1 : 0;
}
