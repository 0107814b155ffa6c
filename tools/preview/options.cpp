#include "tools/preview/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string_view>

namespace preview {

namespace {

constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 100LL * 1000 * 1000;
constexpr int kMaxGrid = 64;
constexpr int kMaxSamples = 4096;
constexpr int kMaxThreads = 1024;

// Roughness and luminosity of the close-up layouts when none is given.
constexpr double kCloseRoughness = 0.3;
constexpr double kCloseLuminosity = 0.9;

Vec3 unit(Vec3 v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec3{v.x / length, v.y / length, v.z / length};
}

// Thrown by the parsers below; caught once and turned into the one-line message.
struct BadValue {
    std::string message;
};

[[noreturn]] void reject(const std::string& option, const std::string& value,
                         const std::string& accepts) {
    throw BadValue{option + ": '" + value + "' is not valid; accepts " + accepts};
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// A finite decimal number taking the whole text, or nothing.
bool toNumber(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) != 0) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno != ERANGE && std::isfinite(value);
}

bool toInteger(const std::string& text, long long& value) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])) == 0) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() + text.size() && errno != ERANGE;
}

int integerIn(const std::string& option, const std::string& text, int low, int high) {
    long long value = 0;
    if (!toInteger(text, value) || value < low || value > high) {
        reject(option, text,
               "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return static_cast<int>(value);
}

double numberIn(const std::string& option, const std::string& text, double low, double high,
                const std::string& accepts) {
    double value = 0.0;
    if (!toNumber(text, value) || !(value >= low) || !(value <= high)) {
        reject(option, text, accepts);
    }
    return value;
}

// "WxH" with both sides in [low, high].
void pairOf(const std::string& option, const std::string& text, int low, int high, int& first,
            int& second) {
    const std::string accepts = "WIDTHxHEIGHT, each a whole number from " + std::to_string(low) +
                                " to " + std::to_string(high);
    const auto x = text.find('x');
    long long a = 0;
    long long b = 0;
    if (x == std::string::npos || !toInteger(text.substr(0, x), a) ||
        !toInteger(text.substr(x + 1), b) || a < low || a > high || b < low || b > high) {
        reject(option, text, accepts);
    }
    first = static_cast<int>(a);
    second = static_cast<int>(b);
}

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

constexpr const char* kColourAccepts =
    "R,G,B with each channel from 0 to 1, or #RRGGBB in hexadecimal";

// "R,G,B" in [0, 1] or "#RRGGBB".
bool toColour(const std::string& text, Vec3& colour) {
    if (text.size() == 7 && text[0] == '#') {
        double channel[3];
        for (int i = 0; i < 3; ++i) {
            const int high = hexDigit(text[static_cast<std::size_t>(1 + 2 * i)]);
            const int low = hexDigit(text[static_cast<std::size_t>(2 + 2 * i)]);
            if (high < 0 || low < 0) {
                return false;
            }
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
        if (channel < 0.0 || channel > 1.0) {
            return false;
        }
    }
    colour = channels;
    return true;
}

Vec3 colourOf(const std::string& option, const std::string& text) {
    Vec3 colour{};
    if (!toColour(text, colour)) {
        reject(option, text, kColourAccepts);
    }
    return colour;
}

// "V" or "A:B", each within [low, high].
Spread spreadOf(const std::string& option, const std::string& text, double low, double high,
                bool lowOpen) {
    std::ostringstream bounds;
    bounds << (lowOpen ? "above " : "from ") << low << (lowOpen ? " up to " : " to ") << high;
    const std::string accepts =
        "a number " + bounds.str() + ", or a range FIRST:LAST of two such numbers";
    const auto parts = split(text, ':');
    if (parts.size() > 2) {
        reject(option, text, accepts);
    }
    double values[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!toNumber(parts[i], values[i]) || values[i] > high ||
            (lowOpen ? !(values[i] > low) : !(values[i] >= low))) {
            reject(option, text, accepts);
        }
    }
    return Spread{values[0], parts.size() == 2 ? values[1] : values[0]};
}

constexpr const char* kLightAccepts =
    "none, distant:DX,DY,DZ[:COLOUR[:INTENSITY]] or point:X,Y,Z[:COLOUR[:INTENSITY]]";

// One --light value; appends nothing for "none".
void addLight(const std::string& option, const std::string& text,
              std::vector<hostsim::Light>& lights) {
    if (text == "none") {
        return;
    }
    const auto parts = split(text, ':');
    if (parts.size() < 2 || parts.size() > 4 || (parts[0] != "distant" && parts[0] != "point")) {
        reject(option, text, kLightAccepts);
    }
    hostsim::Light light;
    light.kind =
        parts[0] == "distant" ? hostsim::Light::Kind::Distant : hostsim::Light::Kind::Point;
    Vec3 v{};
    if (!toVector(parts[1], v)) {
        reject(option, text, std::string(kLightAccepts) + "; X,Y,Z are three numbers");
    }
    if (light.kind == hostsim::Light::Kind::Distant) {
        const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (!(length > 0.0) || !std::isfinite(length)) {
            reject(option, text, "a distant light whose direction DX,DY,DZ is not zero");
        }
        light.direction = unit(v);
    } else {
        light.position = v;
    }
    if (parts.size() > 2 && !toColour(parts[2], light.colour)) {
        reject(option, text, std::string("a light colour ") + kColourAccepts);
    }
    if (parts.size() > 3) {
        double intensity = 0.0;
        if (!toNumber(parts[3], intensity) || intensity < 0.0 || intensity > 1000.0) {
            reject(option, text, "a light intensity from 0 to 1000");
        }
        light.intensity = intensity;
    }
    lights.push_back(light);
}

std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string formatSpread(const Spread& spread) {
    return spread.isRange() ? formatNumber(spread.first) + ":" + formatNumber(spread.last)
                            : formatNumber(spread.first);
}

// Three significant digits, enough to read a direction by.
std::string formatShort(const Vec3& v) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.3g,%.3g,%.3g", v.x, v.y, v.z);
    return text;
}

std::string formatColour(const Vec3& c) {
    return formatNumber(c.x) + "," + formatNumber(c.y) + "," + formatNumber(c.z);
}

} // namespace

double Spread::at(int index, int count) const {
    if (count <= 1 || index <= 0) {
        return first;
    }
    if (index >= count - 1) {
        return last;
    }
    return first + (last - first) * (static_cast<double>(index) / (count - 1));
}

std::vector<hostsim::Light> defaultLights() {
    using Kind = hostsim::Light::Kind;
    // Directions are those the light travels in; the camera looks along +z, so a light with a
    // positive z travels away from the camera and lights the side facing it.
    hostsim::Light key{Kind::Distant, unit({0.62, -0.55, 0.56}), {}, {1.0, 0.96, 0.9}, 0.95};
    hostsim::Light fill{Kind::Distant, unit({-0.85, 0.15, 0.5}), {}, {0.82, 0.9, 1.0}, 0.35};
    hostsim::Light rim{Kind::Distant, unit({-0.35, -0.45, -0.82}), {}, {1.0, 1.0, 1.0}, 0.8};
    return {key, fill, rim};
}

ParseResult parseOptions(int argc, char** argv, Options& o, std::string& error) {
    bool roughnessGiven = false;
    bool luminosityGiven = false;
    bool lightsGiven = false;
    bool gridGiven = false;
    std::vector<hostsim::Light> lights;

    using Handler = std::function<void(const std::string&, const std::string&)>;
    const Handler surfaceColour = [&](const std::string& n, const std::string& v) {
        o.color = colourOf(n, v);
    };
    const std::map<std::string, Handler> handlers = {
        {"--size",
         [&](const std::string& n, const std::string& v) {
             pairOf(n, v, 8, kMaxSide, o.width, o.height);
             if (static_cast<long long>(o.width) * o.height > kMaxPixels) {
                 reject(n, v, "at most " + std::to_string(kMaxPixels) + " pixels in all");
             }
         }},
        {"--layout",
         [&](const std::string& n, const std::string& v) {
             if (v == "swatches") {
                 o.layout = Layout::Swatches;
             } else if (v == "sphere") {
                 o.layout = Layout::Sphere;
             } else if (v == "cloth") {
                 o.layout = Layout::Cloth;
             } else {
                 reject(n, v, "swatches, sphere or cloth");
             }
         }},
        {"--grid",
         [&](const std::string& n, const std::string& v) {
             pairOf(n, v, 1, kMaxGrid, o.columns, o.rows);
             gridGiven = true;
         }},
        {"--color", surfaceColour},
        {"--colour", surfaceColour},
        {"--diffuse",
         [&](const std::string& n, const std::string& v) {
             o.diffuse = numberIn(n, v, 0.0, 100.0, "a number from 0 to 100");
         }},
        {"--specular",
         [&](const std::string& n, const std::string& v) {
             o.specular = numberIn(n, v, 0.0, 100.0, "a number from 0 to 100");
         }},
        {"--roughness",
         [&](const std::string& n, const std::string& v) {
             o.roughness = spreadOf(n, v, 0.0, 100.0, true);
             roughnessGiven = true;
         }},
        {"--luminosity",
         [&](const std::string& n, const std::string& v) {
             o.luminosity = spreadOf(n, v, 0.0, 1.0, false);
             luminosityGiven = true;
         }},
        {"--light",
         [&](const std::string& n, const std::string& v) {
             addLight(n, v, lights);
             lightsGiven = true;
         }},
        {"--background",
         [&](const std::string& n, const std::string& v) { o.background = colourOf(n, v); }},
        {"--samples", [&](const std::string& n,
                          const std::string& v) { o.samples = integerIn(n, v, 1, kMaxSamples); }},
        {"--output",
         [&](const std::string& n, const std::string& v) {
             if (v.empty() || v.back() == '/') {
                 reject(n, v, "the path of a PNG file to write");
             }
             o.output = v;
         }},
        {"--threads", [&](const std::string& n,
                          const std::string& v) { o.threads = integerIn(n, v, 1, kMaxThreads); }},
        {"--module",
         [&](const std::string& n, const std::string& v) {
             if (v.empty()) {
                 reject(n, v, "the path of a module file");
             }
             o.module = v;
         }},
        {"--labels",
         [&](const std::string& n, const std::string& v) {
             if (v == "on") {
                 o.labels = true;
             } else if (v == "off") {
                 o.labels = false;
             } else {
                 reject(n, v, "on or off");
             }
         }},
    };

    try {
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                return ParseResult::Help;
            }
            std::string value;
            bool hasValue = false;
            if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
            const auto handler = handlers.find(arg);
            if (handler == handlers.end()) {
                throw BadValue{arg + ": unknown option; see --help for the options accepted"};
            }
            if (!hasValue) {
                if (i + 1 >= argc) {
                    throw BadValue{arg + ": needs a value; see --help"};
                }
                value = argv[++i];
            }
            handler->second(arg, value);
        }

        if (o.layout != Layout::Swatches) {
            if (gridGiven) {
                throw BadValue{"--grid: applies to the swatches layout only"};
            }
            o.columns = 1;
            o.rows = 1;
            if (!roughnessGiven) {
                o.roughness = Spread{kCloseRoughness, kCloseRoughness};
            }
            if (!luminosityGiven) {
                o.luminosity = Spread{kCloseLuminosity, kCloseLuminosity};
            }
            const std::string layout = o.layout == Layout::Sphere ? "sphere" : "cloth";
            for (const auto& [option, spread] :
                 {std::pair{"--roughness", o.roughness}, {"--luminosity", o.luminosity}}) {
                if (spread.isRange()) {
                    throw BadValue{std::string(option) + ": the " + layout +
                                   " layout takes a single value, not a range"};
                }
            }
        }
        o.lights = lightsGiven ? lights : defaultLights();
    } catch (const BadValue& bad) {
        error = bad.message;
        return ParseResult::Invalid;
    }
    return ParseResult::Run;
}

std::string helpText(const std::string& defaultModule) {
    const Options d;
    std::ostringstream out;
    out << "Usage: korvanthisel-preview [OPTION=VALUE | OPTION VALUE]...\n"
           "\n"
           "Renders the korvanthisel shader to a PNG image through the module file, loaded and\n"
           "driven by the stand-in host as the rendering host would. The camera looks along +z\n"
           "(the shader's view axis); x points right and y up. Colours are written to the image\n"
           "as the shader gives them, each channel held to [0, 1] and scaled to 0..255.\n"
           "\n"
           "Options (default in brackets):\n"
        << "  --size WxH            image size in pixels, 8 to " << kMaxSide << " a side ["
        << d.width << "x" << d.height << "]\n"
        << "  --layout NAME         swatches: a grid of spheres, roughness across and\n"
           "                        luminosity (layer depth) down; sphere: one large sphere;\n"
           "                        cloth: a draped, wavy sheet [swatches]\n"
        << "  --grid CxR            swatch columns and rows, 1 to " << kMaxGrid << " [" << d.columns
        << "x" << d.rows << "]\n"
        << "  --color COLOUR        surface colour, R,G,B in 0..1 or #RRGGBB ["
        << formatColour(d.color) << "]\n"
        << "                        (--colour is the same option)\n"
        << "  --diffuse K           diffuse level, 0 to 100 [" << formatNumber(d.diffuse) << "]\n"
        << "  --specular K          specular level, 0 to 100 [" << formatNumber(d.specular) << "]\n"
        << "  --roughness V|A:B     roughness above 0 up to 100; a range spreads across the\n"
           "                        swatch columns [swatches "
        << formatSpread(d.roughness) << ", otherwise " << formatNumber(kCloseRoughness) << "]\n"
        << "  --luminosity V|A:B    luminosity level 0 to 1, which sets the layer depth\n"
           "                        (1 - luminosity) x 100; a range spreads down the swatch\n"
           "                        rows [swatches "
        << formatSpread(d.luminosity) << ", otherwise " << formatNumber(kCloseLuminosity) << "]\n"
        << "  --light LIGHT         a light; repeat for several; any --light replaces the\n"
           "                        default set. LIGHT is one of\n"
           "                          distant:DX,DY,DZ[:COLOUR[:INTENSITY]]  travelling along\n"
           "                            DX,DY,DZ (from the light towards the surface)\n"
           "                          point:X,Y,Z[:COLOUR[:INTENSITY]]  at X,Y,Z, no falloff\n"
           "                          none  no light at all\n"
           "                        COLOUR as for --color [1,1,1], INTENSITY 0 to 1000 [1].\n"
           "                        Each sphere is centred at the origin with radius 1; the\n"
           "                        cloth spans about -1.2..1.2 in y.\n"
           "                        Directions need not be of unit length.\n";
    const char* names[] = {"[key  ", " fill ", " rim  "};
    const auto lights = defaultLights();
    for (std::size_t i = 0; i < lights.size() && i < 3; ++i) {
        out << "                        " << names[i]
            << "distant:" << formatShort(lights[i].direction) << ":"
            << formatColour(lights[i].colour) << ":" << formatNumber(lights[i].intensity)
            << (i + 1 == lights.size() ? "]" : "") << "\n";
    }
    out << "  --background COLOUR   background colour, as for --color ["
        << formatColour(d.background) << "]\n"
        << "  --samples N           samples per pixel (anti-aliasing), 1 to " << kMaxSamples << " ["
        << d.samples << "]\n"
        << "  --output PATH         PNG file to write; its folder must exist [" << d.output << "]\n"
        << "  --threads N           worker threads, 1 to " << kMaxThreads << " [one per core]\n"
        << "  --module PATH         module file to load [" << defaultModule << "]\n"
        << "  --labels on|off       print each swatch's values under it [on]\n"
        << "  --help                show this text and exit\n"
           "\n"
           "The image is the same bit for bit whatever the number of threads. It is written to\n"
           "a temporary file beside PATH and renamed into place, so an interrupted run leaves\n"
           "no partial image. Exit status: 0 done, 1 the module or the file failed, 2 a bad\n"
           "option, 128 + signal number when interrupted.\n";
    return out.str();
}

} // namespace preview
