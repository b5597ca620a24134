// The plug-in file's dynamic interface, read straight from its ELF headers (so
// the check works the same for every target the file is built for): the one
// exported symbol and the shared libraries it needs.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

// An empty error means the file was read. The early returns fill the members by position, so their
// order matters.
struct DynamicInterface {
    std::vector<std::string> definedSymbols;
    std::vector<std::string> needed;
    std::string error;
};

template <typename T>
bool readAt(const std::vector<char>& file, uint64_t offset, T& out) {
    // Subtracting from the file size, after the first test, avoids a sum that a huge offset could
    // wrap around. With a 100-byte file and a 64-byte T, offset 36 is read and 37 is refused.
    if (offset > file.size() || sizeof(T) > file.size() - offset) return false;
    // Copying the bytes works at any offset, where a cast pointer would need proper alignment.
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

std::string stringAt(const std::vector<char>& file, uint64_t tableOffset, uint64_t tableSize, uint64_t index) {
    if (index >= tableSize || tableOffset + tableSize > file.size()) return {};
    const char* start = file.data() + tableOffset + index;
    // The length is bounded by what is left of the table, so a name without a terminator ends with
    // the table.
    return std::string(start, strnlen(start, tableSize - index));
}

// One body serves both ELF classes, which differ in their struct layouts.
template <typename Ehdr, typename Shdr, typename Sym, typename Dyn, unsigned char (*bindOf)(unsigned char),
          unsigned char (*typeOf)(unsigned char)>
DynamicInterface readInterface(const std::vector<char>& file) {
    DynamicInterface result;
    Ehdr header;
    if (!readAt(file, 0, header)) return {{}, {}, "short ELF header"};
    // All section headers are loaded first, because sh_link may point forward to a later section.
    std::vector<Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i)
        if (!readAt(file, header.e_shoff + i * sizeof(Shdr), sections[i])) return {{}, {}, "bad section table"};
    for (const Shdr& section : sections) {
        // For the two section types handled below, sh_link is the index of the string table that
        // holds their names.
        if (section.sh_link >= sections.size()) continue;
        const Shdr& strings = sections[section.sh_link];
        if (section.sh_type == SHT_DYNSYM) {
            for (uint64_t at = 0; at + sizeof(Sym) <= section.sh_size; at += sizeof(Sym)) {
                Sym symbol;
                if (!readAt(file, section.sh_offset + at, symbol)) break;
                const unsigned char bind = bindOf(symbol.st_info);
                // Undefined symbols are imports, and local ones cannot be bound from outside. Weak
                // and unique symbols are visible to other files just as global ones are, so they
                // count as exports.
                if (symbol.st_shndx == SHN_UNDEF || typeOf(symbol.st_info) == STT_SECTION ||
                    (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE))
                    continue;
                result.definedSymbols.push_back(stringAt(file, strings.sh_offset, strings.sh_size, symbol.st_name));
            }
        } else if (section.sh_type == SHT_DYNAMIC) {
            for (uint64_t at = 0; at + sizeof(Dyn) <= section.sh_size; at += sizeof(Dyn)) {
                Dyn entry;
                // DT_NULL ends the dynamic array, even if the section has room for more entries.
                if (!readAt(file, section.sh_offset + at, entry) || entry.d_tag == DT_NULL) break;
                if (entry.d_tag == DT_NEEDED)
                    result.needed.push_back(stringAt(file, strings.sh_offset, strings.sh_size, entry.d_un.d_val));
            }
        }
    }
    return result;
}

// The elf.h accessors are macros, which cannot be template arguments, so these functions wrap
// them.
unsigned char bind32(unsigned char info) { return ELF32_ST_BIND(info); }
unsigned char type32(unsigned char info) { return ELF32_ST_TYPE(info); }
unsigned char bind64(unsigned char info) { return ELF64_ST_BIND(info); }
unsigned char type64(unsigned char info) { return ELF64_ST_TYPE(info); }

DynamicInterface readInterface(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size check covers the magic and the class byte read below. A path that cannot be opened
    // yields an empty vector and is reported here too.
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return {{}, {}, "not an ELF file"};
    if (file[EI_CLASS] == ELFCLASS64)
        return readInterface<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, Elf64_Dyn, bind64, type64>(file);
    return readInterface<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Elf32_Dyn, bind32, type32>(file);
}

bool sanitized() {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

TEST(PluginExports, OnlyTheEntryPointIsExported) {
    const DynamicInterface interface = readInterface(GNASHER_PLUGIN_PATH);
    ASSERT_TRUE(interface.error.empty()) << interface.error;
    // Comparing the whole list makes an extra, a missing or a repeated symbol fail alike.
    EXPECT_EQ(interface.definedSymbols, std::vector<std::string>{"VSTPluginMain"});
}

TEST(PluginExports, NeedsOnlyTheSystemRuntimeLibraries) {
    if (sanitized()) GTEST_SKIP() << "a sanitizer build links its own runtime into the plug-in file";
    const DynamicInterface interface = readInterface(GNASHER_PLUGIN_PATH);
    ASSERT_TRUE(interface.error.empty()) << interface.error;
    ASSERT_FALSE(interface.needed.empty());
    // The whole name must match: ld-linux-x86-64.so.2 passes, while libstdc++.so.6 fails, so the
    // C++ runtime has to be linked into the file.
    const std::regex allowed(R"((libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|ld-linux[-a-z0-9_.]*\.so\.[0-9]+))");
    for (const std::string& library : interface.needed)
        EXPECT_TRUE(std::regex_match(library, allowed)) << library << " is not a system runtime library";
    EXPECT_NE(std::find(interface.needed.begin(), interface.needed.end(), "libc.so.6"), interface.needed.end());
}

}  // namespace
