#pragma once
#include <string>

namespace ardvane {

// A fatal error. Thrown where the run cannot go on; only main catches it, closes every
// result writer and plug-in, writes the text (when there is one) and exits with `code`.
struct StopRun {
    int code = 1;
    std::string message;
};

}  // namespace ardvane
