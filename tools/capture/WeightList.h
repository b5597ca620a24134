#pragma once
// Weights as people write them: a JSON array or plain numbers separated by
// blanks, commas or line ends, with "#" comments in plain text.
#include <string>
#include <vector>

namespace gnasher {

// False with a reason when a token is not a number or a value is not finite.
bool parseWeightList(const std::string& text, std::vector<float>& values, std::string& error);

}  // namespace gnasher
