#include "framework/lv2/Lv2Ports.h"

// The build names the URI (one definition for the library, its description
// and the presets).
const char* qor::lv2::pluginUri() { return GNASHER_LV2_URI; }
