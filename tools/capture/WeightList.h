#pragma once
// Weights as people write them: one JSON array of numbers (the file then
// starts with "[" and holds nothing after its "]"), or plain numbers
// separated by blanks, commas or line ends, with "#" comments.
#include <string>
#include <vector>

namespace gnasher {

// False with a reason (and its line) when a token is not a number, a value is
// not finite, or a JSON array is malformed: a bracket missing or too many, a
// comma missing or doubled, text after the array.
bool parseWeightList(const std::string& text, std::vector<float>& values, std::string& error);

}  // namespace gnasher
