#pragma once
// The bytes of the four session files: the WAV header of "audio-dry-wet.wav",
// the header and rows of "blocks.csv" and "patch-values.csv", and the banner,
// snapshots, messages and final line of "hardware.txt". Every writer does
// nothing for a null file. Numbers use the calling thread's locale, so the
// recorder thread runs with a C numeric locale of its own.
#include <cstdint>
#include <cstdio>

#include "diagnostics/DiagnosticsSlot.h"

namespace gnasher {

constexpr uint32_t kWavHeaderBytes = 44;

// Rewinds, writes the 44-byte header for the frame count at the session's
// rate, and seeks back to the end so that further audio is appended.
void writeWavHeader(std::FILE* file, uint32_t frames, uint32_t sessionRate);
// Appends the frames of a slot (at most count of them) in one write call;
// returns the frames written.
uint32_t writeSlotAudio(std::FILE* file, const DiagnosticsSlot& slot, uint32_t count);

void writeBlocksHeader(std::FILE* file);
void writeBlockRow(std::FILE* file, const DiagnosticsSlot& slot, uint32_t queueDroppedFrames);
void writePatchHeader(std::FILE* file);
void writePatchRow(std::FILE* file, const DiagnosticsSlot& slot);

void writeBanner(std::FILE* file, uint32_t sessionRate, int32_t hostMaxFrames, bool audioOpen,
                 bool blocksOpen, bool patchOpen);
void writeAudioStoppedMessage(std::FILE* file);
void writeFreeSpaceMessage(std::FILE* file);
void writeFinalLine(std::FILE* file, uint32_t framesWritten, uint32_t droppedFrames);

// One snapshot of the device's load, memory, audio driver state, temperatures
// and clock rates; elapsedUs counts from the opening of the session files.
void writeHardwareSnapshot(std::FILE* file, uint64_t elapsedUs, uint32_t droppedFrames);
// The first piece (up to 255 characters) of a system file.
void copyFirstLine(std::FILE* file, const char* path);
// Every piece of a system file that begins with prefix ("" matches all).
void copyMatchingLines(std::FILE* file, const char* path, const char* prefix);

}  // namespace gnasher
