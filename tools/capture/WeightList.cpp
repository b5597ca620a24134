/*
 * Turns the text of a weight list into floats, or into one error message that names the line.
 * parseWeightList picks the grammar by the first character that is not a blank: "[" leads to the
 * strict JSON array reader, anything else to a lenient plain list. Both cut out one token at a
 * time and hand it to takeNumber, which converts it and appends it to the shared result. How many
 * numbers there are is left to the caller.
 */
#include "tools/capture/WeightList.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace gnasher {

namespace {

// Keep this set equal to the one parseWeightList searches with when it looks for the first
// character.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// In the plain list commas are skipped like blanks, so "1,,2" gives two numbers. In the array a
// comma only ends a token, and the parser checks it itself.
bool isSeparator(char c) { return isBlank(c) || c == ','; }

// Reads the number that starts at `i` and ends before `end`.
bool takeNumber(const std::string& text, std::size_t i, std::size_t end, int line, std::vector<float>& values,
                std::string& error) {
    const std::string token = text.substr(i, end - i);
    char* stop = nullptr;
    errno = 0;
    const float value = std::strtof(token.c_str(), &stop);
    // The whole token has to be used up: "1.5x" stops at the "x" and is refused.
    if (token.empty() || stop != token.c_str() + token.size()) {
        error = "line " + std::to_string(line) + ": \"" + token + "\" is not a number";
        return false;
    }
    // Catches "nan" and "inf", which strtof accepts, and overflow such as "1e50", which it returns
    // as infinity. The weight number in the message counts from 0.
    if (!std::isfinite(value)) {
        error = "line " + std::to_string(line) + ": weight " + std::to_string(values.size()) + " (" + token +
                ") is not finite";
        return false;
    }
    values.push_back(value);
    return true;
}

// One JSON array of numbers and nothing around it but blanks: "[", numbers
// separated by single commas, "]".
bool parseJsonArray(const std::string& text, std::size_t i, int line, std::vector<float>& values,
                    std::string& error) {
    auto at = [&](const char* what) { return "line " + std::to_string(line) + ": " + what; };
    auto skipBlanks = [&] {
        for (; i < text.size() && isBlank(text[i]); ++i)
            if (text[i] == '\n') ++line;
    };
    ++i;  // the opening bracket
    skipBlanks();
    // An empty array is accepted here only, before the loop; after a comma a "]" is an error.
    if (i < text.size() && text[i] == ']') {
        ++i;
    } else {
        for (;;) {
            skipBlanks();
            if (i >= text.size()) {
                error = at("the array has no closing \"]\"");
                return false;
            }
            // A number is due at this point, so "[,1]", "[1,,2]" and "[1,]" all end here.
            if (text[i] == '[' || text[i] == ']' || text[i] == ',') {
                error = at(text[i] == '[' ? "one \"[\" too many (the array holds numbers only)"
                           : text[i] == ']' ? "a number is missing before \"]\""
                                            : "a number is missing before \",\"");
                return false;
            }
            std::size_t end = i;
            while (end < text.size() && !isSeparator(text[end]) && text[end] != '[' && text[end] != ']') ++end;
            if (!takeNumber(text, i, end, line, values, error)) return false;
            i = end;
            skipBlanks();
            if (i >= text.size()) {
                error = at("the array has no closing \"]\"");
                return false;
            }
            if (text[i] == ']') {
                ++i;
                break;
            }
            // Reached by "[1 2]", where a blank ended the number but no comma follows.
            if (text[i] != ',') {
                error = at("\",\" or \"]\" expected after a number");
                return false;
            }
            ++i;
        }
    }
    skipBlanks();
    if (i < text.size()) {
        error = at(text[i] == ']' ? "one \"]\" too many after the array" : "text after the array's closing \"]\"");
        return false;
    }
    return true;
}

}  // namespace

// On failure `values` keeps the numbers read before the error, so use it only when the result is
// true.
bool parseWeightList(const std::string& text, std::vector<float>& values, std::string& error) {
    values.clear();
    // A file whose first character other than a blank is "[" is JSON.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '[') {
        // Blank lines before the bracket count, so messages match the line in the file.
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(first), '\n'));
        return parseJsonArray(text, first, line, values, error);
    }
    std::size_t i = 0;
    int line = 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') ++line;
        // Stops on the line end without consuming it, so the next round counts that line.
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (isSeparator(c)) {
            ++i;
            continue;
        }
        if (c == '[' || c == ']') {
            error = "line " + std::to_string(line) + ": a bracket in a plain list (a JSON array starts with \"[\")";
            return false;
        }
        // The current character is no separator, "#" or bracket, so the token is never empty and
        // the loop advances. "0.5#x" gives 0.5 and a comment.
        std::size_t end = i;
        while (end < text.size() && !isSeparator(text[end]) && text[end] != '#' && text[end] != '[' && text[end] != ']')
            ++end;
        if (!takeNumber(text, i, end, line, values, error)) return false;
        i = end;
    }
    return true;
}

}  // namespace gnasher
