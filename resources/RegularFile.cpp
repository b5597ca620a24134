// 64-bit sizes and offsets on 32-bit ARM too: a response of more than 2 GB
// is refused by its size check, not by fstat failing.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "resources/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace gnasher {

RegularFile::RegularFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
    // It changes nothing for the regular files that are kept.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return;
    }
    descriptor = fd;
    size = static_cast<std::uint64_t>(info.st_size);
}

RegularFile::~RegularFile() {
    if (descriptor >= 0) ::close(descriptor);
}

bool readFileAt(const RegularFile& file, std::uint64_t offset, void* bytes, std::size_t count) {
    if (!file.isOpen()) return false;
    auto* target = static_cast<unsigned char*>(bytes);
    while (count > 0) {
        const ssize_t got = ::pread(file.descriptor, target, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        target += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

std::uint64_t nextDataAt(const RegularFile& file, std::uint64_t offset) {
    if (!file.isOpen() || offset >= file.size) return offset;
    const off_t data = ::lseek(file.descriptor, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return std::max(offset, std::min(file.size, static_cast<std::uint64_t>(data)));
    return errno == ENXIO ? file.size : offset;
}

bool isReadableRegularFile(const std::string& path) { return RegularFile(path).isOpen(); }

}  // namespace gnasher
