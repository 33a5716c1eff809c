#pragma once

#include "theme/Theme.h"

#include <cmath>

// How the notebook's layout rounds positions and sizes: halves away from zero, as everywhere in
// the interface, either to a coordinate or to a whole pixel count.
namespace devev::pixels {

inline double round1(double x)
{
    return Theme::roundHalfAway(x);
}

inline int whole(double x)
{
    return static_cast<int>(std::lround(x));
}

} // namespace devev::pixels
