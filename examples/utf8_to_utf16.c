/*
 * utf8_to_utf16: converts a UTF-8 file to UTF-16 (little-endian) in pieces of
 * a fixed size, as a program that streams its input would.
 *
 *   utf8_to_utf16 IN OUT [PIECE_BYTES]
 *
 * The converter is lenient: a sequence cut off at the end of a piece would be
 * taken as malformed and each of its bytes converted on its own. So each piece
 * is handed over only up to its last whole character, and the bytes of a
 * character cut by the piece boundary wait for the next read.
 */
#include <stdio.h>
#include <stdlib.h>

#include "zorch.h"

/* Length of the sequence a lead byte announces (1 for ASCII and stray bytes). */
static size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xFC && lead < 0xFE) return 6;
    if (lead >= 0xF8 && lead < 0xFC) return 5;
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    return 1;
}

/* Bytes of buffer[0..length) that end on a character boundary: at most the
 * last five bytes are a cut-off sequence, whose lead byte is found by walking
 * back over continuation bytes. */
static size_t WholeCharacters(const unsigned char* buffer, size_t length) {
    size_t start = length;
    while (start > 0 && length - start < 5 && (buffer[start - 1] & 0xC0) == 0x80) --start;
    if (start == 0) return length;
    size_t lead = start - 1;
    return length - lead < SequenceLength(buffer[lead]) ? lead : length;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s IN OUT [PIECE_BYTES]\n", argv[0]);
        return 2;
    }
    size_t pieceBytes = argc == 4 ? (size_t)strtoul(argv[3], NULL, 10) : 65536;
    if (pieceBytes < 6) pieceBytes = 6; /* room for the longest sequence */
    FILE* in = fopen(argv[1], "rb");
    FILE* out = fopen(argv[2], "wb");
    unsigned char* piece = malloc(pieceBytes);
    uint16_t* units = malloc(pieceBytes * sizeof(uint16_t)); /* a byte gives at most one unit */
    if (in == NULL || out == NULL || piece == NULL || units == NULL) {
        fprintf(stderr, "%s: cannot open the files\n", argv[0]);
        return 1;
    }

    size_t held = 0; /* bytes of a cut-off character carried over from the last piece */
    unsigned long long bytesIn = 0, unitsOut = 0;
    for (;;) {
        size_t got = fread(piece + held, 1, pieceBytes - held, in);
        size_t length = held + got;
        if (length == 0) break;
        /* At the end of the file a cut-off sequence is converted as it is. */
        size_t whole = got == 0 ? length : WholeCharacters(piece, length);
        if (whole == 0) whole = length; /* a piece of continuation bytes only: nothing to wait for */

        uint32_t consumed = (uint32_t)whole, written = (uint32_t)pieceBytes;
        StatusCode status = zorsConvertUTF_8u16u(piece, &consumed, units, &written, 0);
        if (status != StatusOk) {
            fprintf(stderr, "conversion failed: %s\n", zorchStatusName(status));
            return 1;
        }
        /* The destination holds a unit for every byte, so the whole piece went. */
        fwrite(units, sizeof(uint16_t), written, out);
        bytesIn += consumed;
        unitsOut += written;
        held = length - consumed;
        for (size_t i = 0; i < held; ++i) piece[i] = piece[consumed + i];
        if (got == 0 && held == 0) break;
    }
    printf("%llu bytes of UTF-8 gave %llu UTF-16 units\n", bytesIn, unitsOut);
    free(piece);
    free(units);
    fclose(in);
    return fclose(out) == 0 ? 0 : 1;
}
