#pragma once
// The render's progress line on the standard error stream.
#include <string>

namespace gnasher {

// Columns of the terminal on `fd`: its window size when it is a terminal,
// else the COLUMNS variable, else 80.
int terminalColumns(int fd);

// "[####....] 42% 0:12 elapsed, 0:17 left", shortened to fit in fewer than
// `columns` characters (a line as wide as the terminal would wrap): first the
// words go, then the times, and the bar narrows down to nothing.
std::string progressLine(double fraction, double elapsedSeconds, int columns);

// "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(double seconds);

}  // namespace gnasher
