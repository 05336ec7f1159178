#pragma once
#include <string>

namespace nj::common {

// printf-style formatting into a std::string, for the program's fixed texts.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace nj::common
