// Every exported entry is one direct branch to the function of its slot of
// EntryTable, read from the built library as loaded; and arguments reach the
// implementations intact through the entries, also for the functions with
// five, six and eight arguments (the last two of zorsRegExpReplace_8u travel
// on the stack). Every call goes through dlsym, so it takes the same road as a
// caller of the installed library.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loaded_library.h"
#include "zorch.h"

namespace {

using Forwarding = zorch::test::LoadedLibrary;

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

const char* const kExportNames[] = {
#define ZORCH_EXPORT(slot, name) #name,
#include "export_list.h"
#undef ZORCH_EXPORT
};

// The value and size of the symbol `name` in the static symbol table of the
// ELF file at `path` (EntryTable is local to the library, so the dynamic table
// does not hold it). Size 0 and value 0 when the file has no such symbol.
Elf64_Sym StaticSymbol(const char* path, const char* name) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(file), {}};
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), image.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_SYMTAB) continue;
        const char* names = image.data() + sections[table.sh_link].sh_offset;
        for (size_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + table.sh_offset + at, sizeof symbol);
            if (std::strcmp(names + symbol.st_name, name) == 0) return symbol;
        }
    }
    return Elf64_Sym{};
}

TEST_F(Forwarding, EveryEntryIsOneBranchToItsSlot) {
    const Elf64_Sym table = StaticSymbol(ZORCH_LIBRARY_PATH, "EntryTable");
    ASSERT_EQ(table.st_size, sizeof(void*) * std::size(kExportNames)) << "EntryTable in the library's symbol table";
    link_map* loaded = nullptr;
    ASSERT_EQ(dlinfo(handle_, RTLD_DI_LINKMAP, &loaded), 0) << dlerror();
    // The table as the loader relocated it: the addresses of this process.
    const auto* slots = reinterpret_cast<const uintptr_t*>(loaded->l_addr + table.st_value);

    for (size_t slot = 0; slot < std::size(kExportNames); ++slot) {
        const char* name = kExportNames[slot];
        void* entry = dlsym(handle_, name);
        ASSERT_NE(entry, nullptr) << name;
        Dl_info where{};
        void* symbolEntry = nullptr;
        ASSERT_NE(dladdr1(entry, &where, &symbolEntry, RTLD_DL_SYMENT), 0) << name;
        const auto* symbol = static_cast<const Elf64_Sym*>(symbolEntry);
        ASSERT_NE(symbol, nullptr) << name;
        // A jmp with a 32-bit displacement, five bytes, and the symbol ends there.
        const auto* code = static_cast<const uint8_t*>(entry);
        EXPECT_EQ(symbol->st_size, 5u) << name << " is more than its branch";
        ASSERT_EQ(code[0], 0xE9) << name << " does not start with a direct jmp";
        int32_t displacement;
        std::memcpy(&displacement, code + 1, sizeof displacement);
        const uintptr_t target = reinterpret_cast<uintptr_t>(code) + 5 + uintptr_t(intptr_t(displacement));
        EXPECT_EQ(target, slots[slot]) << name << " branches elsewhere than slot " << slot;
    }
}

TEST_F(Forwarding, FiveArguments) {
    auto concat = Resolve<decltype(zorsConcat_8u)>("zorsConcat_8u");
    uint8_t joined[8] = {};
    ASSERT_EQ(concat(Bytes("abc"), 3, Bytes("defg"), 4, joined), StatusOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(joined), 7), "abcdefg");

    auto toUtf16 = Resolve<decltype(zorsConvertUTF_8u16u)>("zorsConvertUTF_8u16u");
    uint16_t units[2] = {};
    uint32_t srcLen = 2, dstLen = 2;
    ASSERT_EQ(toUtf16(Bytes("\xC3\xA9"), &srcLen, units, &dstLen, 1), StatusOk);
    EXPECT_EQ(srcLen, 2u);
    EXPECT_EQ(dstLen, 1u);
    EXPECT_EQ(units[0], 0xE900) << "the fifth argument asked for big-endian units";
}

TEST_F(Forwarding, SixArguments) {
    auto insert = Resolve<decltype(zorsInsert_8u)>("zorsInsert_8u");
    uint8_t out[9] = {};
    ASSERT_EQ(insert(Bytes("abcdef"), 6, Bytes("XY"), 2, out, 3), StatusOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "abcXYdef");
    EXPECT_EQ(insert(Bytes("abcdef"), 6, Bytes("XY"), 2, out, 7), StatusBadLength) << "pos is the sixth argument";

    auto trim = Resolve<decltype(zorsTrimCAny_8u)>("zorsTrimCAny_8u");
    uint8_t kept[8] = {};
    int32_t keptLen = -1;
    ASSERT_EQ(trim(Bytes("  x\ty "), 6, Bytes(" \t"), 2, kept, &keptLen), StatusOk);
    EXPECT_EQ(keptLen, 3);
    EXPECT_EQ(std::memcmp(kept, "x\ty", 3), 0);
}

TEST_F(Forwarding, StackArguments) {
    auto replace = Resolve<decltype(zorsRegExpReplace_8u)>("zorsRegExpReplace_8u");
    alignas(8) static uint8_t stateMemory[ZORCH_REGEXP_STATE_SIZE(0)];
    auto* state = reinterpret_cast<RegExpState*>(stateMemory);
    alignas(8) uint8_t formatMemory[ZORCH_REGEXP_REPLACE_STATE_SIZE(0)] = {};
    auto* format = reinterpret_cast<const RegExpReplaceState*>(formatMemory);
    uint8_t dst[4];
    RegExpMatch matches[1];
    int32_t srcLen = 3, dstLen = 4, numMatches = 1;

    // The seventh and eighth arguments are tested for null: only they differ.
    EXPECT_EQ(replace(Bytes("abc"), &srcLen, dst, &dstLen, matches, &numMatches, state, nullptr),
              StatusNullPointer);
    EXPECT_EQ(replace(Bytes("abc"), &srcLen, dst, &dstLen, matches, &numMatches, nullptr, format),
              StatusNullPointer);
    // With both present the call gets past the null tests to the size tests.
    int32_t emptyLen = 0;
    EXPECT_EQ(replace(Bytes("abc"), &emptyLen, dst, &dstLen, matches, &numMatches, state, format), StatusBadSize);
}

}  // namespace
