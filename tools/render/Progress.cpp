/*
 * Turns a completed fraction and an elapsed time into one line of text sized to the terminal. None
 * of the functions keeps state: the caller asks for the width and passes it to progressLine, which
 * formats both times through clockText and leaves the printing to the caller.
 */
#include "tools/render/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gnasher {

int terminalColumns(int fd) {
    winsize size{};
    if (isatty(fd) && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const int n = std::atoi(columns);
        if (n > 0) return n;
    }
    return 80;
}

std::string clockText(double seconds) {
    // Rounded before the split into fields, so 59.6 seconds shows as 1:00.
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string progressLine(double fraction, double elapsedSeconds, int columns) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const std::string percent = std::to_string(static_cast<int>(fraction * 100.0)) + "%";
    const std::string elapsed = clockText(elapsedSeconds);
    // Assumes a steady speed: 12 s at 0.42 leaves 12 * 0.58 / 0.42, about 17 s. At zero there is
    // no speed to go by, and the division would fail.
    const std::string left = fraction > 0.0 ? clockText(elapsedSeconds * (1.0 - fraction) / fraction) : "?:??";
    const std::string tails[] = {
        " " + percent + " " + elapsed + " elapsed, " + left + " left",
        " " + percent + " " + elapsed + ", " + left + " left",
        " " + percent,
    };
    const int width = columns - 1;  // the last column would wrap the line
    constexpr int kWidestBar = 40;
    constexpr int kNarrowestBar = 10;
    for (const std::string& tail : tails) {
        // The 2 is for the brackets. At 40 columns the 28-character long tail leaves 9, too few,
        // so the 20-character one is taken with a bar of 17.
        const int bar = std::min(kWidestBar, width - 2 - static_cast<int>(tail.size()));
        if (bar >= kNarrowestBar || &tail == &tails[2]) {
            if (bar < 1) return static_cast<int>(percent.size()) <= width ? percent : "";
            const size_t filled = static_cast<size_t>(fraction * bar);
            std::string line(1, '[');
            line.append(filled, '#');
            line.append(static_cast<size_t>(bar) - filled, '.');
            line += ']';
            return line + tail;
        }
    }
    return "";
}

}  // namespace gnasher
