// Writes a Module as a Scream Tracker 3 module (S3M).
#pragma once

#include "module.h"

#include <cstdint>
#include <vector>

namespace compose {

// Called by main for scores whose file ends in .s3m. Throws std::runtime_error when the module
// does not fit the format (patterns of more than 64 rows, more than 16 channels, notes out of
// range). A pattern of fewer rows ends with a break to the next pattern.
std::vector<std::uint8_t> write_s3m(const Module& module);

}  // namespace compose
