// Writes a Module as a FastTracker 2 extended module (XM).
#pragma once

#include "module.h"

#include <cstdint>
#include <vector>

namespace compose {

// Called by main for scores whose file ends in .xm. Throws std::runtime_error for a note out of
// XM's range or a module that does not fit the format.
std::vector<std::uint8_t> write_xm(const Module& module);

}  // namespace compose
