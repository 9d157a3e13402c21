// The C library's functions behind one more direct branch, as zorCH's exported
// names are: a call from bench_calls then takes the same road to either
// library (a direct call, a jump through the PLT and one direct branch), and
// the ratio against these measures the work of the functions alone.

        .macro FORWARDED name
        .globl  \name\()_forwarded
        .type   \name\()_forwarded, @function
        .p2align 4
\name\()_forwarded:
        jmp     \name@PLT
        .size   \name\()_forwarded, .-\name\()_forwarded
        .endm

        .text
        FORWARDED memchr
        FORWARDED memrchr
        FORWARDED memcmp
        FORWARDED memcpy

        .section .note.GNU-stack,"",@progbits
