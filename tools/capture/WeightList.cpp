#include "tools/capture/WeightList.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace gnasher {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '[' || c == ']';
}

}  // namespace

bool parseWeightList(const std::string& text, std::vector<float>& values, std::string& error) {
    values.clear();
    std::size_t i = 0;
    int line = 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (isSeparator(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isSeparator(text[end]) && text[end] != '#') ++end;
        const std::string token = text.substr(i, end - i);
        char* stop = nullptr;
        errno = 0;
        const float value = std::strtof(token.c_str(), &stop);
        if (stop != token.c_str() + token.size()) {
            error = "line " + std::to_string(line) + ": \"" + token + "\" is not a number";
            return false;
        }
        if (!std::isfinite(value)) {
            error = "line " + std::to_string(line) + ": weight " + std::to_string(values.size()) + " (" +
                    token + ") is not finite";
            return false;
        }
        values.push_back(value);
        i = end;
    }
    return true;
}

}  // namespace gnasher
