// Turns the bars one track plays in one section into cells on rows.
#pragma once

#include "score.h"

#include <vector>

namespace compose {

// lanes[channel][row]: one lane per channel of the track.
using Lanes = std::vector<std::vector<Cell>>;

// Called by the layout for each track of each section. Throws ScoreError when a token is not
// understood or a bar does not fill exactly one bar.
Lanes lay_phrase(const Score& score, const Track& track, const Bars& bars);

}  // namespace compose
