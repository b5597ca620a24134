// The capture file checks on any bytes: header, CRC, shape and weights.
#include <vector>

#include "capture/CaptureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gnasher::CaptureWeights weights;
    const std::vector<uint8_t> bytes(data, data + size);
    (void)gnasher::checkCaptureBytes(weights, bytes);
    // The same bytes with a correct CRC, so the checks behind it are reached.
    if (size == gnasher::kCaptureFileSize) {
        std::vector<uint8_t> sealed = bytes;
        gnasher::sealCaptureFile(sealed);
        (void)gnasher::checkCaptureBytes(weights, sealed);
    }
    return 0;
}
