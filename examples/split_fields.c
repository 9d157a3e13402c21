/*
 * split_fields: splits a line of separated fields into fixed slots with the
 * zorCH splitter, trims the blanks around each field and prints them.
 *
 *   split_fields LINE [SEPARATOR]
 *
 * The slots are few and short on purpose: the splitter reports a field cut to
 * its slot and fields left over as warnings, and the program says so.
 */
#include <stdio.h>
#include <string.h>

#include "zorch.h"

enum { kSlots = 6, kRoom = 24 };

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s LINE [SEPARATOR]\n", argv[0]);
        return 2;
    }
    const uint8_t* line = (const uint8_t*)argv[1];
    int32_t length = (int32_t)strlen(argv[1]);
    uint8_t separator = argc == 3 ? (uint8_t)argv[2][0] : ',';

    uint8_t storage[kSlots][kRoom];
    uint8_t* slots[kSlots];
    int32_t lengths[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        slots[i] = storage[i];
        lengths[i] = kRoom; /* in: the room of each slot; out: the bytes of its field */
    }
    int32_t count = kSlots; /* in: slots; out: fields written */
    StatusCode status = zorsSplitC_8u_D2L(line, length, separator, slots, lengths, &count);
    if (status < 0) {
        fprintf(stderr, "split failed: %s\n", zorchStatusName(status));
        return 1;
    }

    static const uint8_t blanks[] = {' ', '\t'};
    for (int32_t i = 0; i < count; ++i) {
        uint8_t field[kRoom];
        int32_t kept;
        zorsTrimCAny_8u(slots[i], lengths[i], blanks, (int32_t)sizeof blanks, field, &kept);
        printf("field %d: [%.*s]\n", (int)i + 1, (int)kept, (const char*)field);
    }
    if (status == StatusPieceTruncated) printf("a field was longer than %d bytes and was cut\n", kRoom);
    if (status == StatusPiecesLeftOver) printf("more than %d fields: the rest of the line was left\n", kSlots);
    printf("%d field%s (%s)\n", (int)count, count == 1 ? "" : "s", zorchStatusName(status));
    return 0;
}
