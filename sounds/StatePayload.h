#pragma once
// The plug-in's own layer of the state chunk: the 60 patch settings as
// little-endian floats, and the shorter layouts of earlier versions with
// their page numbering.
#include "sounds/PatchSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace gnasher {

constexpr size_t kPayloadBytes = kSettingCount * 4;  // 240

// `out` becomes exactly 240 bytes.
void writeSettingsPayload(const PatchSettings& settings, std::vector<uint8_t>& out);

struct RestoredPayload {
    PatchSettings settings;  // clamped to [0, 1]
    int page;                // the page in today's numbering, -1 when it stays
};

// Reads a payload of one of the accepted lengths. `oldPage` is the restored
// page parameter (rounded), in the numbering of the layout that wrote it.
// Nothing for another length or a value that is not finite.
std::optional<RestoredPayload> readSettingsPayload(const uint8_t* data, size_t size, int oldPage);

// Today's page for a page saved with a payload of `size` bytes; -1 when the
// layout already used today's pages.
int renumberedPage(size_t size, int oldPage);

}  // namespace gnasher
