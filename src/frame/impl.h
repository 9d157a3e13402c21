// The implementations behind the exported names. Each has the signature of its
// export and lives in zorch::impl; internal callers (the splitting function, the
// regular-expression search) call these directly, never the exported stubs.
#pragma once

#include "zorch.h"

namespace zorch::impl {
#define ZORCH_EXPORT(slot, name) decltype(::name) name;
#include "export_list.h"
#undef ZORCH_EXPORT
}  // namespace zorch::impl
