// The plug-in file resolves its folder once per process, so the folder is
// named before main: a plug-in folder whose "Content" is the source tree's
// content, with the factory captures and cabinet responses.
#include "tests/support/SourceContentFolder.h"

namespace {

const bool kFactoryContent = (gnasher::testing::useSourceContentFolder("plugin-tuning-plugin"), true);

}  // namespace
