// EntryTable: one implementation pointer per export, in export order. The
// exported symbols (exports.S) are jumps through this table; it is filled at
// build time and lives in read-only data after relocation.
#include "impl.h"

extern "C" __attribute__((visibility("hidden"))) const void* const EntryTable[] = {
#define ZORCH_EXPORT(slot, name) reinterpret_cast<const void*>(&zorch::impl::name),
#include "export_list.h"
#undef ZORCH_EXPORT
};

static_assert(sizeof(EntryTable) / sizeof(EntryTable[0]) == 46, "the library exports 46 functions");
