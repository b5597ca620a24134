// What a plug-in's users reach of qor::Plugin from outside: the virtual
// operations and the parameters, not the bindings' state, the chunk or the
// preparation (those go through framework/Binding.h), and not the
// description only the plug-in class itself sets.
#include <gtest/gtest.h>

#include <memory>

#include "framework/Binding.h"
#include "plugin/ManyfoldGnasher.h"

namespace {

template <typename T>
concept ReachesHostState = requires(T& t) { t.host; };
template <typename T>
concept ReachesDescription = requires(T& t) { t.description; };
template <typename T>
concept ReachesParameterStore = requires(T& t) { t.parameters; t.parameterValues; };
template <typename T>
concept ReachesChunk = requires(T& t, const uint8_t* data) { t.buildChunk(); t.loadChunk(data, size_t{0}); };
template <typename T>
concept ReachesPreparation = requires(T& t) { t.runPrepare(int32_t{1}); t.servesSampleRate(1.0); };
template <typename T>
concept ReachesPluginSide = requires(T& t, qor::ParameterInfo info) { t.addParameter(info); t.requestDisplayUpdate(); };
template <typename T>
concept ReachesParameters = requires(T& t) { t.parameterInfo(0); t.parameterReal(0); t.setParameterReal(0, 0.0f); };

static_assert(!ReachesHostState<qor::Plugin> && !ReachesHostState<gnasher::ManyfoldGnasher>);
static_assert(!ReachesDescription<qor::Plugin> && !ReachesDescription<gnasher::ManyfoldGnasher>);
static_assert(!ReachesParameterStore<qor::Plugin> && !ReachesParameterStore<gnasher::ManyfoldGnasher>);
static_assert(!ReachesChunk<qor::Plugin> && !ReachesChunk<gnasher::ManyfoldGnasher>);
static_assert(!ReachesPreparation<qor::Plugin> && !ReachesPreparation<gnasher::ManyfoldGnasher>);
static_assert(!ReachesPluginSide<qor::Plugin>);
static_assert(ReachesParameters<qor::Plugin> && ReachesParameters<gnasher::ManyfoldGnasher>);

// The binding's accessor reaches the same state the plug-in object holds.
TEST(PluginInterface, TheBindingSeesTheDescriptionThePluginClassSet) {
    const std::unique_ptr<qor::Plugin> plugin(qor::createPlugin());
    const qor::PluginDescription& described = qor::Binding::description(*plugin);
    EXPECT_STREQ(described.effectName, "Purrvex Gnash");
    EXPECT_EQ(described.numInputs, 2);
    EXPECT_EQ(described.lowestSampleRate, gnasher::kLowestSampleRate);
    EXPECT_TRUE(qor::Binding::servesSampleRate(*plugin, 48000.0));
    EXPECT_FALSE(qor::Binding::servesSampleRate(*plugin, gnasher::kHighestSampleRate * 2.0));
    EXPECT_FALSE(qor::Binding::host(*plugin).prepared);
}

}  // namespace
