// The library's public face: the version record, every export resolving by
// name through the dynamic loader, and nothing else of ours being exported.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loaded_library.h"
#include "zorch.h"

namespace {

// Each list entry expands to its name as a string literal and the slot is dropped, so the names
// tested come straight from the export list.
const char* const kExportNames[] = {
#define ZORCH_EXPORT(slot, name) #name,
#include "export_list.h"
#undef ZORCH_EXPORT
};

TEST(Version, RecordIsConstantAndConsistent) {
    const LibVersionInfo* info = zorchGetLibVersion();
    ASSERT_NE(info, nullptr);
    // Both calls must return the same address, not just equal contents.
    EXPECT_EQ(info, zorchGetLibVersion());
    // memcmp covers all four bytes, including the zero padding that a string comparison would stop
    // at.
    EXPECT_EQ(0, std::memcmp(info->cpuCode, "n0\0\0", 4));
    EXPECT_STREQ(info->name, "zorCH AVX-512F/CD/ER/PF (n0)");

    // The text is rebuilt from the numeric fields: 1, 2, 3 and revision 4 would give "1.2.3 (r4)".
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d.%d.%d (r%d)", info->major, info->minor, info->update,
                  info->revision);
    EXPECT_STREQ(info->versionText, expected);
    EXPECT_EQ(std::string(ZORCH_EXPECTED_VERSION), std::to_string(info->major) + "." +
                                                       std::to_string(info->minor) + "." +
                                                       std::to_string(info->update));
}

TEST(Version, BuildDateHasTheCompilersForm) {
    // "Mmm dd yyyy" with a blank before a one-digit day.
    const char* date = zorchGetLibVersion()->buildDate;
    // Fatal on mismatch, because the checks below index up to date[10].
    ASSERT_EQ(std::strlen(date), 11u);
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    bool monthFound = false;
    for (const char* month : kMonths) monthFound |= std::strncmp(date, month, 3) == 0;
    EXPECT_TRUE(monthFound) << date;
    EXPECT_EQ(date[3], ' ');
    // The tens place is a blank or 1 to 3, never 0: day 5 reads "  5" after the month, day 15
    // reads " 15".
    EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) << date;
    EXPECT_TRUE(date[5] >= '0' && date[5] <= '9') << date;
    EXPECT_EQ(date[6], ' ');
    for (int i = 7; i < 11; ++i) EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
}

using Loaded = zorch::test::LoadedLibrary;

TEST_F(Loaded, EveryExportResolvesByName) {
    // The loop sees only what the list holds, so the fixed count catches an entry dropped from it
    // or added to it.
    EXPECT_EQ(std::size(kExportNames), 46u);
    for (const char* name : kExportNames) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
}

TEST_F(Loaded, ForwardingReachesTheImplementation) {
    using GetVersion = const LibVersionInfo* (*)();
    // Calls through the address dlsym returns, so the name lookup and the exported entry are both
    // exercised.
    auto getVersion = reinterpret_cast<GetVersion>(dlsym(handle_, "zorchGetLibVersion"));
    ASSERT_NE(getVersion, nullptr);
    const LibVersionInfo* info = getVersion();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "zorCH AVX-512F/CD/ER/PF (n0)");
}

TEST_F(Loaded, InternalNamesStayHidden) {
    // The core library's names resolve through libzorch's dependency on it;
    // what matters is that libzorch itself defines none of these.
    Dl_info own{};
    ASSERT_NE(dladdr(dlsym(handle_, "zorchGetLibVersion"), &own), 0);
    for (const char* name : {"EntryTable", "ownGetFeature", "zorGetMaxCacheSizeB", "_ZN5zorch9CopyBytesEPKhPhi",
                             "zorch_impl_zorsFindC_8u"}) {
        void* found = dlsym(handle_, name);
        if (found == nullptr) continue;
        Dl_info where{};
        ASSERT_NE(dladdr(found, &where), 0) << name;
        EXPECT_NE(where.dli_fbase, own.dli_fbase) << name << " is defined by libzorch";
    }
}

}  // namespace
