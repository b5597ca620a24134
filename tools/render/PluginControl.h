#pragma once
// Drives the plug-in's page and slot parameters the way a player turns the
// knobs on a host, so that sounds and settings change through the plug-in's
// own rules, and keeps the host's time record moving.
#include <optional>
#include <string>
#include <vector>

#include "host/VstHost.h"
#include "sounds/SoundGrid.h"
#include "tools/render/SoundCatalog.h"

namespace gnasher {

namespace parameter {
constexpr int Page = 1;
constexpr int SlotA = 2;  // slots A..E are 2..6
constexpr int PageCount = kGridPageCount;
constexpr int FirstSettingPage = 2;
}  // namespace parameter

class PluginControl {
public:
    PluginControl(VstHost& host, double sampleRate, int blockSize, std::optional<double> tempo);

    // Page index of a label as the plug-in shows it ("Amp", case does not
    // matter) or of a number 0..12; -1 when there is no such page.
    int findPage(const std::string& text);

    // Turns to the family's preset page and moves slots A and B onto the
    // family and column, so that the plug-in applies that sound.
    void selectSound(GridCell cell);

    // On page `page`, sweeps slot `slot` (0..4) across its whole range and
    // back to `value`, so the slot catches its setting and leaves it there.
    void turnSlot(int page, int slot, float value);

    // What the plug-in shows for a parameter.
    std::string display(int parameterIndex) { return host_.parameterDisplay(parameterIndex); }

    // Runs `frames` of silence (the output is dropped).
    void runSilence(size_t frames);

    // One block of audio; moves the host's transport on by `frames`.
    void process(float** inputs, float** outputs, int frames);

private:
    void turnPage(int page);
    void setSlot(int slot, float value);
    void runBlock();
    void updateTime();

    VstHost& host_;
    double sampleRate_;
    int blockSize_;
    std::optional<double> tempo_;
    double samplePosition_ = 0.0;
    std::vector<std::vector<float>> silenceIn_, silenceOut_;
};

}  // namespace gnasher
