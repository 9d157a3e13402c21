// The exported entry points. Each is a single indirect jump through its slot of
// EntryTable, so registers, stack arguments and the return address reach the
// implementation untouched, whatever the number of arguments.

        .macro FORWARD name, slot
        .globl  \name
        .type   \name, @function
        .p2align 4
\name:
        jmp     *EntryTable+8*\slot(%rip)
        .size   \name, .-\name
        .endm

        .text
#define ZORCH_EXPORT(slot, name) FORWARD name, slot
#include "export_list.h"
#undef ZORCH_EXPORT

        .section .note.GNU-stack,"",@progbits
