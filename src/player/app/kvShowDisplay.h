// The monitor a show plays on.
#pragma once
#include <cstdint>

namespace slm {

namespace kxscreen {
class TScreen;
}

// The monitor index for the value of the "display" switch (1 the first monitor; 0 when the switch
// is absent or not a number): that monitor when it exists, else the primary one.
int32_t SelectDisplay(const kxscreen::TScreen& screen, int32_t displaySwitch);

}  // namespace slm
