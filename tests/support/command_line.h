// The engine's argument table filled as the process entry fills it: each word one
// argument, taken whole (the first is the program's path).
#pragma once

#include <string>
#include <vector>

#include "base/base.h"

namespace hm_test {

// Takes the words into the argument table; the count taken (all of them when they fit).
inline int TakeCommandLine(std::vector<std::string> words) {
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    return Base_TakeArguments(static_cast<int>(argv.size()), argv.data());
}

}  // namespace hm_test
