// Standard input held in memory, for the readers' tests: the game reads it as it reads a pipe.
#include <cstdio>
#include <utility>

#include "console/input_source.h"

namespace input_source {

memory::memory(std::string typed, int failure) : typed_(std::move(typed)), failure_(failure) {}

int memory::next_character() {
  if (at_ < typed_.size()) return static_cast<unsigned char>(typed_[at_++]);
  at_end_ = true;
  return EOF;
}

int memory::read_failure() { return at_end_ ? failure_ : 0; }

}  // namespace input_source
