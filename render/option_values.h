// Readers for the values the preview's options take: whole numbers, numbers, sizes, colours,
// ranges and lights. Each reads the whole of an option's text. When it can, it stores the value
// and returns an empty string; when it cannot, it leaves the value alone and returns what the
// option accepts, for a message of the form "'TEXT' is not valid; accepts ...".
#pragma once

#include <string>
#include <vector>

#include "host/vec3.h"
#include "hostsim/scene.h"

namespace preview {

// A value that is either single or spread evenly from `first` to `last` across a grid axis.
struct Spread {
    double first = 0.0;
    double last = 0.0;

    bool isRange() const { return first != last; }
    // The value of step `index` of `count` (0-based): `first` for the first step, `last`
    // exactly for the last one.
    double at(int index, int count) const;
};

// Two whole numbers, as in "WIDTHxHEIGHT".
struct Extent {
    int first = 0;
    int second = 0;
};

// A whole number in [low, high], in decimal digits only.
std::string readWholeNumber(const std::string& text, int low, int high, int& value);

// A finite decimal number in [low, high].
std::string readNumber(const std::string& text, double low, double high, double& value);

// "AxB" with both sides whole numbers in [low, high].
std::string readExtent(const std::string& text, int low, int high, Extent& extent);

// "R,G,B" with each channel in [0, 1], or "#RRGGBB" in hexadecimal.
std::string readColour(const std::string& text, Vec3& colour);

// "V" or "FIRST:LAST", each a number in [low, high], or in (low, high] when `lowOpen`.
std::string readSpread(const std::string& text, double low, double high, bool lowOpen,
                       Spread& spread);

// "none" (which adds nothing), "distant:DX,DY,DZ[:COLOUR[:INTENSITY]]",
// "point:X,Y,Z[:COLOUR[:INTENSITY[:FALLOFF]]]" or
// "spot:X,Y,Z:AX,AY,AZ[:COLOUR[:INTENSITY[:FALLOFF[:CONE[:EDGE]]]]]", appended to `lights`.
// FALLOFF is none or inverse-square; CONE and EDGE are in degrees. Directions and a spot's
// axis are made of unit length.
std::string readLight(const std::string& text, std::vector<hostsim::Light>& lights);

// The unit vector along `v`, which must not be zero.
Vec3 unitVector(Vec3 v);

// Formatting for the help text: "%g", a spread as "V" or "A:B", a colour as "R,G,B", and a
// direction to three significant digits.
std::string formatNumber(double value);
std::string formatSpread(const Spread& spread);
std::string formatColour(const Vec3& colour);
std::string formatDirection(const Vec3& direction);

} // namespace preview
