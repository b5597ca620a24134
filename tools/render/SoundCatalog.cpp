/*
 * Answers lookups in the factory sound tables and prints them as a grid. Names, family texts and
 * grid numbers are turned into a row and column, and those lead back to a sound index or name. The
 * tables are only read, so the functions can be called in any order. A failed lookup gives an
 * invalid cell, -1 or an empty string and does not throw.
 */
#include "tools/render/SoundCatalog.h"

#include <cctype>
#include <cstdio>
#include <ostream>

#include "sounds/FactorySounds.h"

namespace gnasher {
namespace {

// Compares without regard to case. A null `b` matches nothing, so a table entry without a name is
// simply passed over.
bool sameText(const std::string& a, const char* b) {
    if (!b) return false;
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        // The casts matter because tolower is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Both texts must end together, otherwise "ab" would match "abc".
    return i == a.size() && b[i] == '\0';
}

}  // namespace

// Scans row by row, so if a name occurs twice the lowest row wins, then the lowest column.
GridCell findSound(const std::string& name) {
    for (int row = 0; row < kFamilyCount; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            if (sameText(name, soundName(kSoundGrid[row][column]))) return {row, column};
        }
    }
    return {};
}

// Names are tried before numbers.
int findFamily(const std::string& text) {
    for (int row = 0; row < kFamilyCount; ++row) {
        if (sameText(text, kFamilyNames[row])) return row;
    }
    // With at most two characters, checking the first and last covers the whole text, so stoi can
    // neither throw nor overflow. "7" and "07" both give row 7.
    if (!text.empty() && text.size() <= 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
        std::isdigit(static_cast<unsigned char>(text.back()))) {
        const int row = std::stoi(text);
        if (row < kFamilyCount) return row;
    }
    return -1;
}

// Inverse of row * 12 + column: index 30 gives row 2, column 6.
GridCell gridCell(int index) {
    if (index < 0 || index >= kFamilyCount * kGridColumns) return {};
    return {index / kGridColumns, index % kGridColumns};
}

// valid() rules out negative parts only; a cell built by hand must also stay below the table's row
// and column counts.
int soundAt(GridCell cell) { return cell.valid() ? kSoundGrid[cell.row][cell.column] : -1; }

std::string soundNameAt(GridCell cell) {
    const char* name = cell.valid() ? soundName(soundAt(cell)) : nullptr;
    // A std::string must not be built from a null pointer, hence the fallback.
    return name ? name : "";
}

std::string familyName(int row) { return row >= 0 && row < kFamilyCount ? kFamilyNames[row] : ""; }

void printSoundGrid(std::ostream& out) {
    char line[64];
    std::snprintf(line, sizeof line, "%-3s %-10s", "row", "family");
    out << line;
    for (int column = 0; column < kGridColumns; ++column) {
        std::snprintf(line, sizeof line, " %-10d", column);
        out << line;
    }
    out << "\n";
    for (int row = 0; row < kFamilyCount; ++row) {
        std::snprintf(line, sizeof line, "%-3d %-10s", row, kFamilyNames[row]);
        out << line;
        for (int column = 0; column < kGridColumns; ++column) {
            // The padding matches the header: 14 characters for row and family, then 11 for each
            // column. A name longer than ten characters shifts the rest of its line.
            std::snprintf(line, sizeof line, " %-10s", soundNameAt({row, column}).c_str());
            out << line;
        }
        out << "\n";
    }
    out << "Pick a sound with --sound NAME, --family ROW --column N, or --grid ROW*12+N.\n";
}

}  // namespace gnasher
