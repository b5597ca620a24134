#pragma once
// Content files as the loaders open them: only a regular file, opened without
// blocking, so that a FIFO or a device in a file's place (a symlink to
// /dev/zero, say) is refused at once instead of waited on or read without
// end; with its size, read at given offsets so that a loader reads only the
// bytes it uses.
#include <cstddef>
#include <cstdint>
#include <string>

namespace gnasher {

struct RegularFile {
    int descriptor = -1;     // -1: missing, unreadable or not a regular file
    std::uint64_t size = 0;  // bytes, when opened

    RegularFile() = default;
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return descriptor >= 0; }
};

// Exactly `count` bytes from `offset`; false on a read error or when fewer
// are there (the file shrank since it was opened).
bool readFileAt(const RegularFile& file, std::uint64_t offset, void* bytes, std::size_t count);

// The first offset at or after `offset` that may hold data other than the
// zeros of a hole (the file's size when only a hole follows); `offset` itself
// where the file system cannot tell.
std::uint64_t nextDataAt(const RegularFile& file, std::uint64_t offset);

// True when the path names a regular file that can be opened for reading.
bool isReadableRegularFile(const std::string& path);

}  // namespace gnasher
