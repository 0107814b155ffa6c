// The Windows module file's export table names the descriptor and nothing else, and it
// imports from system DLLs only, so it loads on a clean Windows machine.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A PE file read whole, with its section table, for turning relative virtual addresses of
// its tables into file offsets.
class PeFile {
  public:
    // Parses the headers from front to back, each step giving the offset of the next. A return
    // along the way leaves valid_ false, and a file that cannot be opened ends at the first read
    // because bytes_ is empty. Callers must check valid() before they trust the other answers.
    explicit PeFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        IMAGE_DOS_HEADER dos;
        if (!read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
            return;
        }
        const auto at = static_cast<std::size_t>(dos.e_lfanew);
        DWORD signature = 0;
        if (!read(at, signature) || signature != IMAGE_NT_SIGNATURE ||
            !read(at + sizeof(DWORD), header_)) {
            return;
        }
        // The optional header follows the 4-byte signature and the 20-byte file header, so with
        // e_lfanew at 128 it starts at 152.
        const std::size_t optional = at + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
        WORD magic = 0;
        if (!read(optional, magic)) {
            return;
        }
        // The 32-bit and 64-bit optional headers put the directories at different offsets. The
        // layout is chosen by the file's own magic, not by the bitness of this test program.
        std::size_t directories = 0;
        DWORD directoryCount = 0;
        if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
            directories = optional + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
            read(optional + offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes), directoryCount);
        } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
            directories = optional + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
            read(optional + offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes), directoryCount);
        } else {
            return;
        }
        // The count comes from the file, so it is capped at the size of directory_. Entries the
        // file does not have stay zero, which the queries below take as an absent table.
        for (DWORD i = 0; i < directoryCount && i < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++i) {
            read(directories + i * sizeof(IMAGE_DATA_DIRECTORY), directory_[i]);
        }
        // The section table starts where the file says its optional header ends, which need not be
        // the size of the structure in the Windows headers.
        const std::size_t sections = optional + header_.SizeOfOptionalHeader;
        sections_.resize(header_.NumberOfSections);
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            if (!read(sections + i * sizeof(IMAGE_SECTION_HEADER), sections_[i])) {
                return;
            }
        }
        // Set last, so a valid file has all its section headers read.
        valid_ = true;
    }

    bool valid() const { return valid_; }
    WORD machine() const { return header_.Machine; }

    // Names in the export table, in its order.
    std::vector<std::string> exportNames() const {
        std::vector<std::string> names;
        IMAGE_EXPORT_DIRECTORY exports;
        const IMAGE_DATA_DIRECTORY& entry = directory_[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (entry.VirtualAddress == 0 || !readAt(entry.VirtualAddress, exports)) {
            return names;
        }
        // AddressOfNames leads to an array of 4-byte addresses, each leading in turn to a name, so
        // every name takes two lookups.
        for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
            DWORD name = 0;
            if (!readAt(exports.AddressOfNames + i * DWORD{sizeof(DWORD)}, name)) {
                // Records a failure without ending the test. The break keeps a corrupt
                // NumberOfNames from running the loop on through addresses that cannot be read.
                ADD_FAILURE() << "export name " << i << " lies outside the file";
                break;
            }
            names.push_back(textAt(name));
        }
        return names;
    }

    // Number of exported entry points, named or by ordinal only.
    DWORD exportCount() const {
        IMAGE_EXPORT_DIRECTORY exports;
        const IMAGE_DATA_DIRECTORY& entry = directory_[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (entry.VirtualAddress == 0 || !readAt(entry.VirtualAddress, exports)) {
            return 0;
        }
        // Counts slots of the address table rather than names, so an export without a name raises
        // this number while exportNames stays the same.
        return exports.NumberOfFunctions;
    }

    // Names of the DLLs the import table refers to, in its order; delay-load imports too.
    std::vector<std::string> importedDlls() const {
        std::vector<std::string> names;
        const IMAGE_DATA_DIRECTORY& entry = directory_[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The import table carries no count of its own: a descriptor with a zero Name ends it. A
        // zero directory address means no imports and skips the loop.
        for (DWORD at = entry.VirtualAddress; at != 0;
             at += DWORD{sizeof(IMAGE_IMPORT_DESCRIPTOR)}) {
            IMAGE_IMPORT_DESCRIPTOR descriptor;
            if (!readAt(at, descriptor) || descriptor.Name == 0) {
                break;
            }
            names.push_back(textAt(descriptor.Name));
        }
        const IMAGE_DATA_DIRECTORY& delayed = directory_[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
        if (delayed.VirtualAddress != 0) {
            // This text is no name isSystemDll accepts, so a delay-load table fails the import
            // test without its descriptors being walked.
            names.push_back("(delay-load imports)");
        }
        return names;
    }

  private:
    template <typename T> bool read(std::size_t offset, T& out) const {
        // Subtracting after the first comparison cannot wrap, whereas offset + sizeof(T) could for
        // a huge offset. On failure out keeps its former value.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
            return false;
        }
        // Copied rather than cast, since an offset in the file need not be aligned for T.
        std::memcpy(&out, bytes_.data() + offset, sizeof(T));
        return true;
    }

    // File offset of a relative virtual address, or the file's size when no section holds it.
    std::size_t offsetOf(DWORD rva) const {
        for (const IMAGE_SECTION_HEADER& s : sections_) {
            // The first comparison keeps the unsigned subtraction from wrapping. A section at
            // address 0x2000 with raw data at 0x600 maps 0x2010 to 0x610. The raw size is the
            // bound because memory beyond it has no bytes in the file.
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData) {
                return s.PointerToRawData + (rva - s.VirtualAddress);
            }
        }
        // This offset makes read fail and textAt return an empty text, so callers need no separate
        // check.
        return bytes_.size();
    }

    template <typename T> bool readAt(DWORD rva, T& out) const { return read(offsetOf(rva), out); }

    // Stops at the terminator or at the end of the file, so an unterminated name cannot run past
    // bytes_.
    std::string textAt(DWORD rva) const {
        std::string text;
        for (std::size_t at = offsetOf(rva); at < bytes_.size() && bytes_[at] != '\0'; ++at) {
            text.push_back(bytes_[at]);
        }
        return text;
    }

    std::vector<char> bytes_;
    IMAGE_FILE_HEADER header_{};
    IMAGE_DATA_DIRECTORY directory_[IMAGE_NUMBEROF_DIRECTORY_ENTRIES]{};
    std::vector<IMAGE_SECTION_HEADER> sections_;
    bool valid_ = false;
};

// The lambda takes unsigned char because tolower is undefined for negative values other than EOF,
// which a plain char may hold.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// DLLs present on every Windows installation the host runs on: the kernel and a C runtime.
bool isSystemDll(const std::string& name) {
    const std::string n = lower(name);
    // Searching with rfind from position 0 tests for a prefix, so
    // api-ms-win-crt-runtime-l1-1-0.dll is accepted. The other names must match whole.
    return n == "kernel32.dll" || n == "msvcrt.dll" || n == "ucrtbase.dll" ||
           n.rfind("api-ms-win-crt-", 0) == 0;
}

TEST(PeTables, ExportTableHoldsOnlyTheDescriptor) {
    const PeFile file(testsupport::modulePath());
    ASSERT_TRUE(file.valid()) << testsupport::modulePath() << " is not a PE file";
    // Comparing whole vectors catches a missing, extra or differently spelled name at once.
    EXPECT_EQ(file.exportNames(), std::vector<std::string>{"_mod_descrip"});
    EXPECT_EQ(file.exportCount(), 1u) << "entry points exported by ordinal only";
}

TEST(PeTables, ImportsComeFromSystemDllsOnly) {
    const PeFile file(testsupport::modulePath());
    ASSERT_TRUE(file.valid()) << testsupport::modulePath() << " is not a PE file";
    const std::vector<std::string> dlls = file.importedDlls();
    // With an empty list the loop below would pass without checking anything.
    EXPECT_FALSE(dlls.empty());
    for (const std::string& dll : dlls) {
        EXPECT_TRUE(isSystemDll(dll)) << "imports from " << dll;
    }
}

TEST(PeTables, MachineMatchesTheBuild) {
    const PeFile file(testsupport::modulePath());
    ASSERT_TRUE(file.valid()) << testsupport::modulePath() << " is not a PE file";
    // The expected machine follows the pointer size of this test program, so the test and the
    // module must be built for the same architecture.
    EXPECT_EQ(file.machine(),
              sizeof(void*) == 4 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64);
}

} // namespace
