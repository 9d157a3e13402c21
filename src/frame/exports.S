// The exported entry points. Each is a single direct branch to the
// implementation that stands in its slot of EntryTable (the same name of
// export_list.h fills both), so registers, stack arguments and the return
// address reach the implementation untouched, whatever the number of
// arguments. A call from a program costs its PLT jump and this one branch,
// which the processor predicts without reading the table.

        .macro FORWARD name, slot
        .globl  \name
        .type   \name, @function
        .p2align 4
\name:
        jmp     zorch_impl_\name
        .size   \name, .-\name
        .endm

        .text
#define ZORCH_EXPORT(slot, name) FORWARD name, slot
#include "export_list.h"
#undef ZORCH_EXPORT

        .section .note.GNU-stack,"",@progbits
