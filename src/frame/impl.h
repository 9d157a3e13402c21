// The implementations behind the exported names. Each has the signature of its
// export and lives in zorch::impl; internal callers (the splitting function, the
// regular-expression search) call these directly, never the exported stubs.
//
// Each carries the plain assembler name zorch_impl_<export>, so that the
// forwarding entries of exports.S can branch to it directly; the table and the
// entries are both made from export_list.h and therefore name the same function.
#pragma once

#include "zorch.h"

namespace zorch::impl {
#define ZORCH_EXPORT(slot, name) decltype(::name) name __asm__("zorch_impl_" #name);
#include "export_list.h"
#undef ZORCH_EXPORT
}  // namespace zorch::impl
