/*
 * Registers the environment during static initialization, before tests run; GoogleTest owns it.
 */
#include "FactoryContentFolder.h"

namespace {
const auto* const kFactoryContent = ::testing::AddGlobalTestEnvironment(new gnasher::cabtest::FactoryContentFolder);
}
