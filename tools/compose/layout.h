// Lays a score out on channels and patterns: from what the composer wrote to what a writer stores.
#pragma once

#include "module.h"
#include "score.h"

namespace compose {

// Called by main after parsing. Throws ScoreError when a track's bars do not fill its section.
Module lay_out(const Score& score);

}  // namespace compose
