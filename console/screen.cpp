// Which screen device the console operations use: the platform's, or a fake put in by a test.
#include "console/screen.h"

namespace screen {
namespace {
device* fake = nullptr;
}  // namespace

device& current() { return fake ? *fake : platform(); }

void replace(device* d) { fake = d; }

}  // namespace screen
