#include "tools/render/PluginControl.h"

#include "sounds/FactorySounds.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace gnasher {
namespace {

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

float pageValue(int page) { return static_cast<float>(page) / (parameter::PageCount - 1); }

// The family step of slot A and the column step of slot B: step(x, n) picks
// int(x * n + 0.5), so the centre of step k is k / n.
constexpr int kFamilySteps = kFamiliesPerPage - 1;
constexpr int kColumnSteps = kGridColumns - 1;

}  // namespace

PluginControl::PluginControl(VstHost& host, double sampleRate, int blockSize, std::optional<double> tempo)
    : host_(host), sampleRate_(sampleRate), blockSize_(blockSize), tempo_(tempo),
      silenceIn_(2, std::vector<float>(static_cast<size_t>(blockSize), 0.0f)),
      silenceOut_(2, std::vector<float>(static_cast<size_t>(blockSize), 0.0f)) {
    updateTime();
}

int PluginControl::findPage(const std::string& text) {
    if (!text.empty() && text.size() <= 2 && std::all_of(text.begin(), text.end(), ::isdigit)) {
        const int page = std::stoi(text);
        return page < parameter::PageCount ? page : -1;
    }
    // Ask the plug-in for each page's label, as a host shows them.
    const float saved = host_.getParameter(parameter::Page);
    int found = -1;
    for (int page = 0; page < parameter::PageCount && found < 0; ++page) {
        host_.setParameter(parameter::Page, pageValue(page));
        if (sameText(host_.parameterDisplay(parameter::Page), text)) found = page;
    }
    host_.setParameter(parameter::Page, saved);
    return found;
}

void PluginControl::selectSound(GridCell cell) {
    const int page = cell.row / kFamiliesPerPage;
    const int family = cell.row % kFamiliesPerPage;
    turnPage(page);
    // A knob counts only once it moves a whole step or far enough from where
    // it rested: go three families away first, then onto the target, so the
    // last movement always changes the family step and applies the sound.
    const int away = family < 3 ? family + 3 : family - 3;
    setSlot(0, static_cast<float>(away) / kFamilySteps);
    runBlock();
    setSlot(0, static_cast<float>(family) / kFamilySteps);
    setSlot(1, static_cast<float>(cell.column) / kColumnSteps);
    runBlock();
}

void PluginControl::turnSlot(int page, int slot, float value) {
    turnPage(page);
    // Sweeping from one end to the other passes over the setting's value
    // wherever it is, which makes the knob take it over.
    for (float v : {0.0f, 1.0f, value}) {
        setSlot(slot, v);
        runBlock();
    }
}

void PluginControl::turnPage(int page) {
    host_.setParameter(parameter::Page, pageValue(page));
    runBlock();  // the block of a page change only re-anchors the knobs
}

void PluginControl::setSlot(int slot, float value) { host_.setParameter(parameter::SlotA + slot, value); }

void PluginControl::runBlock() { runSilence(static_cast<size_t>(blockSize_)); }

void PluginControl::runSilence(size_t frames) {
    float* in[2] = {silenceIn_[0].data(), silenceIn_[1].data()};
    float* out[2] = {silenceOut_[0].data(), silenceOut_[1].data()};
    while (frames > 0) {
        const int n = static_cast<int>(std::min<size_t>(frames, static_cast<size_t>(blockSize_)));
        process(in, out, n);
        frames -= static_cast<size_t>(n);
    }
}

void PluginControl::process(float** inputs, float** outputs, int frames) {
    host_.process(inputs, outputs, frames);
    samplePosition_ += frames;
    updateTime();
}

void PluginControl::updateTime() {
    if (!tempo_) return;
    vst::TimeRecord t{};
    t.samplePos = samplePosition_;
    t.sampleRate = sampleRate_;
    t.tempo = *tempo_;
    t.ppqPos = samplePosition_ / sampleRate_ * *tempo_ / 60.0;
    t.barStartPos = std::floor(t.ppqPos / 4.0) * 4.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = vst::timeFlag::Playing | vst::timeFlag::TempoValid | vst::timeFlag::PpqPosValid |
              vst::timeFlag::BarsValid | vst::timeFlag::TimeSigValid;
    host_.setTimeInfo(t);
}

}  // namespace gnasher
