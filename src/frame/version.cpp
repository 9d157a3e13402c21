// The version record. The release numbers and the revision come from the build
// (CMake project version and ZORCH_REVISION); the build date is the compiler's
// date text, which honours SOURCE_DATE_EPOCH for reproducible builds.
#include "impl.h"

#define ZORCH_STR2(x) #x
#define ZORCH_STR(x) ZORCH_STR2(x)

namespace {

const char kName[] = "zorCH AVX-512F/CD/ER/PF (n0)";
const char kVersionText[] = ZORCH_STR(ZORCH_VERSION_MAJOR) "." ZORCH_STR(ZORCH_VERSION_MINOR) "." ZORCH_STR(
    ZORCH_VERSION_UPDATE) " (r" ZORCH_STR(ZORCH_REVISION) ")";
const char kBuildDate[] = __DATE__;

const LibVersionInfo kVersion = {
    ZORCH_VERSION_MAJOR, ZORCH_VERSION_MINOR, ZORCH_VERSION_UPDATE, ZORCH_REVISION,
    {'n', '0', '\0', '\0'}, kName, kVersionText, kBuildDate,
};

}  // namespace

const LibVersionInfo* zorch::impl::zorchGetLibVersion() { return &kVersion; }
