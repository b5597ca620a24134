#pragma once
// The factory sounds as the render tool names them: lookups in the sound
// tables by name, family and grid position, and the grid listing.
#include <iosfwd>
#include <string>

namespace gnasher {

struct GridCell {
    int row = -1;     // family, 0..13
    int column = -1;  // 0..11
    bool valid() const { return row >= 0 && column >= 0; }
};

// The cell of the sound named `name` (case does not matter); invalid when no
// sound of the grid has that name.
GridCell findSound(const std::string& name);

// Family row by name (case does not matter) or by number 0..13; -1 otherwise.
int findFamily(const std::string& text);

// Cell of grid index row * 12 + column.
GridCell gridCell(int index);

// Sound index at a cell, and its name ("" for none).
int soundAt(GridCell cell);
std::string soundNameAt(GridCell cell);
std::string familyName(int row);

// The grid: one line per family, its row number, name and twelve sounds.
void printSoundGrid(std::ostream& out);

}  // namespace gnasher
