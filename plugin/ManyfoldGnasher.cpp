#include "plugin/ManyfoldGnasher.h"

#include <cmath>

#include "GnasherVersion.h"
#include "sounds/PatchSettings.h"
#include "sounds/SoundGrid.h"
#include "sounds/SlotText.h"
#include "sounds/StatePayload.h"

namespace gnasher {

namespace {

qor::ParameterInfo slotParameter(const char* id, const char* name) {
    qor::ParameterInfo info;
    info.id = id;
    info.name = name;
    return info;
}

}  // namespace

ManyfoldGnasher::ManyfoldGnasher() {
    description.effectName = identity::kName;
    description.vendorName = identity::kVendor;
    description.uniqueId = qor::vst::fourCharacters(identity::kUniqueId[0], identity::kUniqueId[1],
                                                    identity::kUniqueId[2], identity::kUniqueId[3]);
    description.version = identity::kVersion;
    description.isInstrument = false;
    description.numInputs = 2;
    description.numOutputs = 2;
    description.acceptsMidi = false;
    description.sendsMidi = false;
    description.tailSize = kTailFrames;  // fixed; not rescaled with the sample rate
    description.lowestSampleRate = kLowestSampleRate;
    description.highestSampleRate = kHighestSampleRate;
    registerParameters();
}

// The diagnostics session ends first: its thread drains the queue and closes
// the session files before anything else of the object goes.
ManyfoldGnasher::~ManyfoldGnasher() { stopEngineDiagnostics(engine); }

void ManyfoldGnasher::registerParameters() {
    addParameter(slotParameter("trim", "Master"));
    addParameter(qor::makeListParameter("page", "Page", std::vector<std::string>(kPageLabels.begin(), kPageLabels.end()), 0));
    addParameter(slotParameter("control_a", "Slot A"));
    addParameter(slotParameter("control_b", "Slot B"));
    addParameter(slotParameter("control_c", "Slot C"));
    addParameter(slotParameter("control_d", "Slot D"));
    addParameter(slotParameter("control_e", "Slot E"));
}

int ManyfoldGnasher::currentPage() const { return static_cast<int>(lroundf(parameterReal(param::Page))); }

HostControls ManyfoldGnasher::readHostControls() const {
    HostControls controls;
    controls.page = currentPage();
    for (int i = 0; i < 5; ++i) controls.slots[static_cast<size_t>(i)] = parameterReal(param::ControlA + i);
    return controls;
}

// Sizes the engine for the rate and block size. Away from 48 kHz the
// capture's rate conversion delays the output; the host is told, so it can
// line the track up.
void ManyfoldGnasher::prepare(int32_t maxBlockSize, double sampleRate) {
    prepareEngine(engine, maxBlockSize, sampleRate);
    setInitialDelay(engineLatency(engine));
}

// Clears all audio state and re-reads the patch and the host controls.
void ManyfoldGnasher::reset() { resetEngine(engine, readHostControls()); }

// A restored state in the middle of a stream: the output fades out first, so
// the reset does not cut the sound off.
void ManyfoldGnasher::runPendingReset() { requestFadedReset(engine, readHostControls()); }

// Runs the signal chain on the host's block, after a sound a host's preset
// picked (the grid then finds its knobs where the pick left them).
void ManyfoldGnasher::process(const qor::ProcessBlock& block) {
    const HostControls controls = readHostControls();
    const int32_t picked = pickedSound.exchange(-1, std::memory_order_acq_rel);
    if (picked >= 0) pickEngineSound(engine, controls, picked);
    processEngine(engine, block, controls);
}

// Asks the host to refresh its display when the page or, on a preset page, the
// family picked by slot A changes. Nothing is applied here: the page and slot
// controls read the parameters at the next block.
void ManyfoldGnasher::parameterChanged(int32_t index, float realValue) {
    if (index == param::Page) {
        const auto page = static_cast<int32_t>(realValue);
        if (displayedPage.exchange(page) != page) requestDisplayUpdate();
    } else if (index == param::ControlA) {
        const int page = currentPage();
        if (!isPresetPage(page)) return;
        const int32_t family = selectedFamily(page, realValue);
        if (displayedFamily.exchange(family) != family) requestDisplayUpdate();
    }
}

// The 60 patch settings as last published by the audio thread, or the
// newest restored ones until the reset that applies them has published.
void ManyfoldGnasher::saveState(std::vector<uint8_t>& out) { writeSettingsPayload(settingsToSave(engine), out); }

// Restored settings wait for the next reset (the framework requests one). An
// older layout also moves the page parameter, already restored in that
// layout's numbering, to today's page.
void ManyfoldGnasher::loadState(const uint8_t* data, size_t size) {
    const std::optional<RestoredPayload> restored = readSettingsPayload(data, size, currentPage());
    if (!restored) return;
    if (restored->page >= 0)
        setParameterNormalized(param::Page,
                               qor::toNormalized(parameterInfo(param::Page), static_cast<float>(restored->page)));
    const std::lock_guard<std::mutex> lock(restoreLock);
    storePendingSettings(engine, restored->settings);
}

// The slot controls say what they do on the current page, with the values the
// engine last published (an uncaught knob shows the value it will take over).
bool ManyfoldGnasher::formatParameter(uint32_t index, std::string& out, float realValue) {
    if (index < param::ControlA || index > param::ControlE) return false;
    const DisplaySnapshot shown = readDisplaySnapshot(engine);
    out = slotText(static_cast<int>(index) - param::ControlA, currentPage(), realValue, parameterReal(param::ControlA),
                   shown.published, shown.irLoadedMask);
    return true;
}

// A preset turns the page and slots A and B onto the sound's grid cell, as a
// player would, and the next block applies the sound with its fade.
bool ManyfoldGnasher::loadFactoryPreset(int32_t sound) {
    const std::optional<PresetSelection> selection = presetSelectionOf(sound);
    if (!selection) return false;
    setParameterReal(param::Page, static_cast<float>(selection->page));
    setParameterReal(param::ControlA, selection->slotA);
    setParameterReal(param::ControlB, selection->slotB);
    pickedSound.store(sound, std::memory_order_release);
    return true;
}

}  // namespace gnasher

qor::Plugin* qor::createPlugin() { return new gnasher::ManyfoldGnasher(); }
