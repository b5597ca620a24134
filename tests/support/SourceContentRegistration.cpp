// Joins the programs built with SOURCE_CONTENT (tests/CMakeLists.txt): the
// plug-in file resolves its folder once per process, so the folder is named
// before main, from a static object.
#include "tests/support/SourceContentFolder.h"

namespace {

const bool kSourceContent = (gnasher::testing::useSourceContentFolder(GNASHER_TEST_PROGRAM "-plugin"), true);

}  // namespace
