/*
 * Turns the text of command options into checked values, and values back into short text. The
 * public readers split the text where needed, pass each piece to the strict parsers `toNumber`,
 * `toInteger`, `toVector` or `toColour`, then test ranges. Results go into locals first and reach
 * the caller's variable only once the whole text has passed, so a failed read changes nothing. An
 * empty string means success; other returned text says what is accepted, built from the same
 * limits the tests use.
 */
#include "render/option_values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace preview {

namespace {

// Shared by `readColour` and the colour part of `readLight`, so both describe a colour alike.
constexpr const char* kColourAccepts =
    "R,G,B with each channel from 0 to 1, or #RRGGBB in hexadecimal";

// The order of the fields here is the order in which `readLight` takes its parts; change them
// together.
constexpr const char* kLightAccepts =
    "none, distant:DX,DY,DZ[:COLOUR[:INTENSITY]], point:X,Y,Z[:COLOUR[:INTENSITY[:FALLOFF]]] or "
    "spot:X,Y,Z:AX,AY,AZ[:COLOUR[:INTENSITY[:FALLOFF[:CONE[:EDGE]]]]]";

constexpr double kMaxIntensity = 1000.0;

// Empty pieces are kept, so "1,,2" gives three parts and the empty one is refused later by the
// number parser. Empty text gives one empty part, so the result is never empty.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        // At the last piece `at` is `npos`; the count is then larger than what remains, and
        // `substr` stops at the end of the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// A finite decimal number taking the whole text.
bool toNumber(const std::string& text, double& value) {
    // `strtod` would skip leading space by itself, and on empty text it would stop at the end at
    // once and pass for 0.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) != 0) {
        return false;
    }
    char* end = nullptr;
    // `strtod` sets `errno` on a range error but does not clear it on success, so an old ERANGE
    // would refuse a good number.
    errno = 0;
    const double read = std::strtod(text.c_str(), &end);
    // The end test refuses trailing text, as in "1.5k"; the finite test refuses "inf" and "nan",
    // which `strtod` reads as numbers.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(read)) {
        return false;
    }
    value = read;
    return true;
}

// Decimal digits taking the whole text: no sign, no space.
bool toInteger(const std::string& text, long long& value) {
    // `strtoll` accepts leading space and a sign, so "+5" and "-5" have to be turned away here.
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])) == 0) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    // The base is fixed at 10, so "010" is ten, and "0x10" stops at the x and fails the end test.
    const long long read = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE) {
        return false;
    }
    value = read;
    return true;
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "X,Y,Z", finite.
bool toVector(const std::string& text, Vec3& v) {
    const auto parts = split(text, ',');
    double c[3];
    if (parts.size() != 3) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!toNumber(parts[i], c[i])) {
            return false;
        }
    }
    v = Vec3{c[0], c[1], c[2]};
    return true;
}

bool toColour(const std::string& text, Vec3& colour) {
    // Only a hash with exactly six digits is taken here. Other text, "#FFF" included, goes on to
    // the comma form and fails there.
    if (text.size() == 7 && text[0] == '#') {
        double channel[3];
        for (int i = 0; i < 3; ++i) {
            const int high = hexDigit(text[static_cast<std::size_t>(1 + 2 * i)]);
            const int low = hexDigit(text[static_cast<std::size_t>(2 + 2 * i)]);
            if (high < 0 || low < 0) {
                return false;
            }
            // Dividing by 255 makes FF exactly 1. In "#FF8000" the middle pair is 8 * 16 + 0 =
            // 128, which gives about 0.502.
            channel[i] = (high * 16 + low) / 255.0;
        }
        colour = Vec3{channel[0], channel[1], channel[2]};
        return true;
    }
    Vec3 channels{};
    if (!toVector(text, channels)) {
        return false;
    }
    for (const double channel : {channels.x, channels.y, channels.z}) {
        // `toVector` has already refused NaN, which would slip through both comparisons.
        if (channel < 0.0 || channel > 1.0) {
            return false;
        }
    }
    colour = channels;
    return true;
}

} // namespace

double Spread::at(int index, int count) const {
    // A single step takes `first`, which also keeps the division by `count - 1` below from
    // dividing by zero.
    if (count <= 1 || index <= 0) {
        return first;
    }
    if (index >= count - 1) {
        return last;
    }
    // With first 0.2, last 0.8 and four steps, step 1 gives 0.2 + 0.6 * 1/3 = 0.4.
    return first + (last - first) * (static_cast<double>(index) / (count - 1));
}

std::string readWholeNumber(const std::string& text, int low, int high, int& value) {
    long long read = 0;
    // The range is tested on the `long long`, before narrowing, so a number too large for an `int`
    // is refused and not wrapped.
    if (!toInteger(text, read) || read < low || read > high) {
        return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    }
    value = static_cast<int>(read);
    return "";
}

std::string readNumber(const std::string& text, double low, double high, double& value) {
    double read = 0.0;
    if (!toNumber(text, read) || !(read >= low) || !(read <= high)) {
        return "a number from " + formatNumber(low) + " to " + formatNumber(high);
    }
    value = read;
    return "";
}

std::string readExtent(const std::string& text, int low, int high, Extent& extent) {
    const auto x = text.find('x');
    long long a = 0;
    long long b = 0;
    // The test for `npos` must come first, as `npos + 1` wraps to 0. The text is cut at the first
    // x, so "640x480x2" leaves "480x2", which `toInteger` refuses.
    if (x == std::string::npos || !toInteger(text.substr(0, x), a) ||
        !toInteger(text.substr(x + 1), b) || a < low || a > high || b < low || b > high) {
        return "WIDTHxHEIGHT, each a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
    }
    extent = Extent{static_cast<int>(a), static_cast<int>(b)};
    return "";
}

std::string readColour(const std::string& text, Vec3& colour) {
    return toColour(text, colour) ? "" : kColourAccepts;
}

std::string readSpread(const std::string& text, double low, double high, bool lowOpen,
                       Spread& spread) {
    const auto parts = split(text, ':');
    double values[2] = {0.0, 0.0};
    bool valid = parts.size() <= 2;
    // `valid` in the condition stops the loop at the first bad part, and keeps three or more parts
    // from running past `values`.
    for (std::size_t i = 0; valid && i < parts.size(); ++i) {
        valid = toNumber(parts[i], values[i]) && values[i] <= high &&
                (lowOpen ? values[i] > low : values[i] >= low);
    }
    if (!valid) {
        return std::string("a number ") + (lowOpen ? "above " : "from ") + formatNumber(low) +
               (lowOpen ? " up to " : " to ") + formatNumber(high) +
               ", or a range FIRST:LAST of two such numbers";
    }
    // A single number fills both ends, so `isRange` is false. The ends may also fall: "0.8:0.2" is
    // accepted as it stands.
    spread = Spread{values[0], parts.size() == 2 ? values[1] : values[0]};
    return "";
}

std::string readLight(const std::string& text, std::vector<hostsim::Light>& lights) {
    using Kind = hostsim::Light::Kind;
    if (text == "none") {
        return "";
    }
    const auto parts = split(text, ':');
    if (parts.size() < 2 || (parts[0] != "distant" && parts[0] != "point" && parts[0] != "spot")) {
        return kLightAccepts;
    }
    // Filled here and appended only at the end, so a bad field leaves `lights` as it was. Fields
    // not given keep the defaults of `Light`.
    hostsim::Light light;
    light.kind = parts[0] == "distant" ? Kind::Distant
                 : parts[0] == "point" ? Kind::Point
                                       : Kind::Spot;
    // The place after the position (and a spot's axis) where the colour stands.
    const std::size_t colourAt = light.kind == Kind::Spot ? 3 : 2;
    // Counts include the kind itself: a distant light stops at the intensity, a point light at the
    // falloff, a spot at the edge.
    const std::size_t most = light.kind == Kind::Distant ? 4 : light.kind == Kind::Point ? 5 : 8;
    // The lower limit also guarantees that a spot has the `parts[2]` read below for its axis.
    if (parts.size() > most || parts.size() < colourAt) {
        return kLightAccepts;
    }
    Vec3 v{};
    if (!toVector(parts[1], v)) {
        return std::string(kLightAccepts) + "; X,Y,Z are three numbers";
    }
    // Tests the same length that `unitVector` divides by, as that function makes no check of its
    // own. Components of 1e200 are refused too, since their squares overflow to infinity.
    const auto nonZero = [](const Vec3& d) {
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return length > 0.0 && std::isfinite(length);
    };
    if (light.kind == Kind::Distant) {
        if (!nonZero(v)) {
            return "a distant light whose direction DX,DY,DZ is not zero";
        }
        light.direction = unitVector(v);
    } else {
        light.position = v;
    }
    if (light.kind == Kind::Spot) {
        Vec3 axis{};
        if (!toVector(parts[2], axis) || !nonZero(axis)) {
            return "a spot light whose axis AX,AY,AZ is three numbers, not all zero";
        }
        light.direction = unitVector(axis);
    }
    // Fields go by place, so an intensity needs a colour before it, and an empty colour is
    // refused, not skipped.
    if (parts.size() > colourAt && !toColour(parts[colourAt], light.colour)) {
        return std::string("a light colour ") + kColourAccepts;
    }
    if (parts.size() > colourAt + 1) {
        double intensity = 0.0;
        if (!toNumber(parts[colourAt + 1], intensity) || intensity < 0.0 ||
            intensity > kMaxIntensity) {
            return "a light intensity from 0 to " + formatNumber(kMaxIntensity);
        }
        light.intensity = intensity;
    }
    if (parts.size() > colourAt + 2) {
        const std::string& falloff = parts[colourAt + 2];
        if (falloff != "none" && falloff != "inverse-square") {
            return "a light falloff of none or inverse-square";
        }
        light.inverseSquare = falloff == "inverse-square";
    }
    // A spot's cone and soft edge, in degrees.
    for (std::size_t i = colourAt + 3; i < parts.size(); ++i) {
        // A spot has `colourAt` 3, so part 6 is the cone and part 7 the edge; other kinds never
        // have enough parts to get here. Angles are stored in radians: 30 degrees becomes about
        // 0.524.
        const bool cone = i == colourAt + 3;
        double degrees = 0.0;
        if (!toNumber(parts[i], degrees) || degrees < 0.0 || degrees > 90.0) {
            return cone ? "a spot cone half-angle from 0 to 90 degrees"
                        : "a spot edge width from 0 to 90 degrees";
        }
        (cone ? light.coneAngle : light.coneEdge) = degrees * (3.14159265358979323846 / 180.0);
    }
    lights.push_back(light);
    return "";
}

Vec3 unitVector(Vec3 v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec3{v.x / length, v.y / length, v.z / length};
}

std::string formatNumber(double value) {
    char text[32];
    // "%g" keeps six significant digits and drops trailing zeros: 1000.0 prints as "1000" and
    // 0.1234567 as "0.123457".
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string formatSpread(const Spread& spread) {
    // Equal ends print as one number, the form `readSpread` reads back into two equal ends.
    return spread.isRange() ? formatNumber(spread.first) + ":" + formatNumber(spread.last)
                            : formatNumber(spread.first);
}

std::string formatColour(const Vec3& colour) {
    return formatNumber(colour.x) + "," + formatNumber(colour.y) + "," + formatNumber(colour.z);
}

std::string formatDirection(const Vec3& direction) {
    // At three digits a finite number takes at most ten characters, as in "-1.23e-308", so three
    // with their commas fit.
    char text[64];
    std::snprintf(text, sizeof(text), "%.3g,%.3g,%.3g", direction.x, direction.y, direction.z);
    return text;
}

} // namespace preview
