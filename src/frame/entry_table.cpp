// EntryTable: one implementation pointer per export, in export order. It is
// filled at build time and lives in read-only data after relocation. The
// exported symbols (exports.S) branch straight to the function of their slot;
// tests/frame reads both from the built library and checks that they agree.
#include "impl.h"

extern "C" __attribute__((visibility("hidden"), used)) const void* const EntryTable[] = {
#define ZORCH_EXPORT(slot, name) reinterpret_cast<const void*>(&zorch::impl::name),
#include "export_list.h"
#undef ZORCH_EXPORT
};

static_assert(sizeof(EntryTable) / sizeof(EntryTable[0]) == 46, "the library exports 46 functions");
