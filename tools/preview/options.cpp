/*
 * Turns the command line into an Options value, or into text for main to print. Each option has a
 * reader, which takes the option's text and either writes to the options and returns an empty
 * string, or returns what it would have accepted. CLI11 splits the arguments and runs the readers
 * one after another in the order the values were given. Rules between options, and defaults that
 * depend on other options, wait for checkTogether, which runs once the parse has succeeded. The
 * help text draws its limits and defaults from the same constants and functions as the readers.
 */
#include "tools/preview/options.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <sstream>

#include <CLI/CLI.hpp>

#include "render/environment.h"

namespace preview {

namespace {

// The same text as main.cpp's constant of this name; the help and the version line show this one,
// main's error messages the other, so change both together.
constexpr const char* kProgram = "korvanthisel-preview";

constexpr int kMinSide = 8;
constexpr int kMaxSide = 16384;
// The side limits do not imply this one: 16384 x 16384 is 268,435,456 pixels, so readSize has to
// test the product too.
constexpr long long kMaxPixels = 100LL * 1000 * 1000;
constexpr int kMaxGrid = 64;
constexpr int kMaxSamples = 4096;
constexpr int kMaxThreads = 1024;
constexpr double kMaxLevel = 100.0;
constexpr double kMaxRoughness = 100.0;
constexpr double kMaxStops = 10.0;
constexpr int kMaxEnvironmentLights = 4096;
// A spot's cone and edge when none is given, in degrees: the stand-in host's own.
const double kDefaultCone = hostsim::Light{}.coneAngle * (180.0 / 3.14159265358979323846);
// Both angles come from a default-built Light, which holds radians, so the help text follows the
// host's values without a second copy of them here.
const double kDefaultEdge = hostsim::Light{}.coneEdge * (180.0 / 3.14159265358979323846);

// Three significant digits hide the rounding error of the conversion from radians:
// 45.000000000000007 prints as 45. From 1000 upwards the format would switch to an exponent, which
// is out of reach for these angles.
std::string formatDegrees(double degrees) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3g", degrees);
    return text;
}

// Joins the names for use in a sentence: one name stands alone, two give "a or b", three give "a,
// b or c". The test for the first name comes before the test for the last, so that a single name
// gets no "or" in front.
std::string builtInList() {
    std::string list;
    const auto names = render::builtInEnvironmentNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]);
    }
    return list;
}

// Roughness and luminosity of the close-up layouts when none is given.
constexpr double kCloseRoughness = 0.3;
// These two stand in for the defaults in Options, which are meant for the swatches; checkTogether
// puts them in place when the option was not given.
constexpr double kCloseLuminosity = 0.9;

// Where the descriptions start in the help text.
constexpr std::size_t kHelpColumn = 27;

// Reads one option's text into the options: returns an empty string, or what the option
// accepts when it cannot read the text.
using Reader = std::function<std::string(const std::string& text, Options& o)>;

// Adds an option whose values `read` takes into `o` in the order they are given, so that the
// last one wins. The reader is also the option's validator, run on a scratch copy of the
// options: a text it cannot read fails the parse with "NAME: 'TEXT' is not valid; accepts ...".
CLI::Option* addOption(CLI::App& app, Options& o, const std::string& names,
                       const std::string& value, const std::string& description, Reader read) {
    // The readers hold a reference to the options, so these must outlive the app. parseOptions
    // ensures it: its app is local and the options belong to its caller.
    const CLI::Validator valid(
        [read, &o](std::string& text) {
            // A copy, because the same reader runs a second time on the real options once the text
            // has passed. Without it a refused value could leave its mark, and readOneLight, which
            // works on the whole list of lights, could enter one light twice.
            Options scratch = o;
            const std::string accepts = read(text, scratch);
            return accepts.empty() ? accepts : "'" + text + "' is not valid; accepts " + accepts;
        },
        "");
    // The check is added before the each, and CLI11 runs them in that order and stops at the first
    // failure, so a refused text never reaches the real options. That is why the result of the
    // second read can be ignored.
    return app.add_option(names, description)
        ->type_name(value)
        ->check(valid)
        ->each([read, &o](const std::string& text) { read(text, o); });
}

// One of a few names, each standing for a value.
template <typename T>
Reader oneOf(std::vector<std::pair<std::string, T>> names, T Options::*field, std::string accepts) {
    // The match is exact and case-sensitive, so "On" is refused where "on" is listed. The accepts
    // text is what the user sees on a mismatch, so it has to name the same words as the list. The
    // captured list is only read, never moved from, since the reader runs more than once for each
    // value.
    return [names = std::move(names), field, accepts = std::move(accepts)](const std::string& text,
                                                                           Options& o) {
        for (const auto& [name, value] : names) {
            if (text == name) {
                o.*field = value;
                return std::string();
            }
        }
        return accepts;
    };
}

// The bounds and the pointer to member are captured by value, because the reader is stored in the
// app and runs long after this call has returned. The same holds for the three makers below.
Reader wholeNumber(int low, int high, int Options::*field) {
    return [=](const std::string& text, Options& o) {
        return readWholeNumber(text, low, high, o.*field);
    };
}

Reader number(double low, double high, double Options::*field) {
    return
        [=](const std::string& text, Options& o) { return readNumber(text, low, high, o.*field); };
}

Reader colour(Vec3 Options::*field) {
    return [=](const std::string& text, Options& o) { return readColour(text, o.*field); };
}

// lowOpen tells whether the low bound itself is shut out: roughness passes true, as it must be
// above 0, and luminosity passes false, as 0 is a valid level.
Reader spread(double low, double high, bool lowOpen, Spread Options::*field) {
    return [=](const std::string& text, Options& o) {
        return readSpread(text, low, high, lowOpen, o.*field);
    };
}

bool isExr(const std::string& path) {
    // Keeps size() - 4 from wrapping round to a huge position on a shorter path.
    if (path.size() < 4) {
        return false;
    }
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) {
        // Through unsigned char, since tolower is undefined for the negative values a plain char
        // may hold in a non-ASCII path. Lowering the case makes "a.EXR" count as EXR too.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return end == ".exr";
}

std::string readOutput(const std::string& text, Options& o) {
    // A trailing slash can only name a folder. Whether the folder in the path exists and can be
    // written to is left to checkWritable, which main calls after parsing.
    if (text.empty() || text.back() == '/') {
        return "the path of a PNG or EXR file to write";
    }
    o.output = text;
    // Set on every read, not just for EXR paths, so that with "-o a.exr -o b.png" the second path
    // also resets the format to PNG.
    o.floatImage = isExr(text);
    return "";
}

std::string readModule(const std::string& text, Options& o) {
    if (text.empty()) {
        return "the path of a module file";
    }
    o.module = text;
    return "";
}

// The options change only after both the sides and the product have passed, so width and height
// are either both new or both untouched.
std::string readSize(const std::string& text, Options& o) {
    Extent size;
    if (std::string accepts = readExtent(text, kMinSide, kMaxSide, size); !accepts.empty()) {
        return accepts;
    }
    // Widened before multiplying, so the product cannot overflow an int even if the side limit is
    // raised. At the full width of 16384, a height of 6103 gives 99,991,552 pixels and passes,
    // while 6104 gives 100,007,936 and is refused.
    if (static_cast<long long>(size.first) * size.second > kMaxPixels) {
        return "at most " + std::to_string(kMaxPixels) + " pixels in all";
    }
    o.width = size.first;
    o.height = size.second;
    return "";
}

// Only the range is checked here. Whether a grid makes sense at all depends on --layout and
// --mesh, which may come later on the command line, so checkTogether decides that.
std::string readGrid(const std::string& text, Options& o) {
    Extent grid;
    if (std::string accepts = readExtent(text, 1, kMaxGrid, grid); !accepts.empty()) {
        return accepts;
    }
    o.columns = grid.first;
    o.rows = grid.second;
    return "";
}

// Hands on the whole list rather than a single light, so that repeated --light options can add up
// instead of replacing one another.
std::string readOneLight(const std::string& text, Options& o) {
    return readLight(text, o.lights);
}

std::string lightHelp() {
    std::ostringstream out;
    out << "a light; repeat for several; any --light replaces the\n"
           "default set. LIGHT is one of\n"
           "  distant:DX,DY,DZ[:COLOUR[:INTENSITY]]\n"
           "    light from far away, travelling along DX,DY,DZ (from\n"
           "    the light towards the surface): the same direction\n"
           "    and colour at every point\n"
           "  point:X,Y,Z[:COLOUR[:INTENSITY[:FALLOFF]]]\n"
           "    light from the point X,Y,Z in every direction\n"
           "  spot:X,Y,Z:AX,AY,AZ[:COLOUR[:INTENSITY\n"
           "      [:FALLOFF[:CONE[:EDGE]]]]]\n"
           "    a point light at X,Y,Z that lights a cone round the\n"
           "    axis AX,AY,AZ: at full strength out to CONE degrees\n"
           "    from the axis [" +
               formatDegrees(kDefaultCone) +
               "], fading to none over EDGE degrees\n"
               "    more [" +
               formatDegrees(kDefaultEdge) +
               "]\n"
               "  none  no light at all\n"
               "COLOUR as for --color [1,1,1], INTENSITY 0 to 1000 [1].\n"
               "FALLOFF none: as bright at any distance [none];\n"
               "inverse-square: COLOUR x INTENSITY / distance squared.\n"
               "Layouts: the camera frame (x right, y up, z away from the\n"
               "eye); each sphere has radius 1 at the origin, the cloth\n"
               "spans about -1.2..1.2 in y. Meshes: the file's frame, y\n"
               "up; the default set turns with the camera.\n"
               "Directions need not be of unit length.";
    // Padded to one width so that the lines below align. The modulo below keeps the index within
    // these three labels however many default lights there are.
    const char* names[] = {"key  ", "fill ", "rim  "};
    // The same function fills the lights in checkTogether, so the help shows the set that is
    // really used. Each is printed as distant:DIRECTION:COLOUR:INTENSITY, the form --light takes,
    // with the bracket opening before the first and closing after the last.
    const auto lights = defaultLights();
    for (std::size_t i = 0; i < lights.size(); ++i) {
        out << "\n"
            << (i == 0 ? "[" : " ") << names[i % 3]
            << "distant:" << formatDirection(lights[i].direction) << ":"
            << formatColour(lights[i].colour) << ":" << formatNumber(lights[i].intensity)
            << (i + 1 == lights.size() ? "]" : "");
    }
    return out.str();
}

// The flag is set or cleared by each value that can be read, so the last one wins both ways:
// "from-file" followed by a colour goes back to that colour. Whether a mesh is there to supply the
// colours is checked in checkTogether.
std::string readColourOption(const std::string& text, Options& o) {
    if (text == "from-file") {
        o.colourFromFile = true;
        return "";
    }
    std::string accepts = readColour(text, o.color);
    if (accepts.empty()) {
        o.colourFromFile = false;
        return "";
    }
    return accepts + ", or from-file with --mesh";
}

std::string readMesh(const std::string& text, Options& o) {
    if (text.empty()) {
        return "the path of a mesh file";
    }
    o.mesh = text;
    return "";
}

// AZ,EL[,DIST[,FOV]]
std::string readCamera(const std::string& text, Options& o) {
    constexpr const char* kAccepts =
        "AZ,EL[,DIST[,FOV]]: azimuth and elevation in degrees (-360 to 360, -90 to 90), "
        "distance in bounding radii (above 1 up to 1000, or 0 to frame the mesh) and field of "
        "view in degrees (1 to 150)";
    std::vector<double> values;
    std::size_t start = 0;
    // Cuts the text at its commas. With "30,20,2.5" the start moves from 0 to 3 to 6, giving 30,
    // 20 and 2.5; the last piece has no comma after it and ends the loop. The limits of 1e9 are
    // only wide bounds for reading a number, as the true range of each value depends on its
    // position and is tested below.
    while (true) {
        const std::size_t comma = text.find(',', start);
        double value = 0.0;
        if (!readNumber(
                 text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                 -1e9, 1e9, value)
                 .empty()) {
            return kAccepts;
        }
        values.push_back(value);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (values.size() < 2 || values.size() > 4) {
        return kAccepts;
    }
    // Starts from a fresh placement, so values left out take their defaults and not those of an
    // earlier --camera: "0,0,3" followed by "90,10" does not keep the distance 3.
    render::CameraPlacement c;
    c.azimuth = values[0];
    c.elevation = values[1];
    if (values.size() > 2) {
        c.distance = values[2];
    }
    if (values.size() > 3) {
        c.fieldOfView = values[3];
    }
    // A distance of 0 is a request to frame the mesh. Any other has to be above 1, which puts the
    // eye outside the bounding sphere, so 0.5 and exactly 1 are refused.
    if (c.azimuth < -360.0 || c.azimuth > 360.0 || c.elevation < -90.0 || c.elevation > 90.0 ||
        !(c.distance == 0.0 || (c.distance > 1.0 && c.distance <= 1000.0)) || c.fieldOfView < 1.0 ||
        c.fieldOfView > 150.0) {
        return kAccepts;
    }
    o.camera = c;
    return "";
}

// A built-in name and a file path are stored alike. main tries the built-in names first, so such a
// name wins over a file called the same.
std::string readEnvironment(const std::string& text, Options& o) {
    if (text.empty()) {
        return "the path of an equirectangular HDR or EXR map, or one of " + builtInList();
    }
    o.environment = text;
    return "";
}

constexpr const char* kDescription =
    "Renders the korvanthisel shader to a PNG or EXR image through the module file, loaded\n"
    "and driven by the stand-in host as the rendering host would: a layout of analytic\n"
    "shapes, or a mesh file lit by lights and an environment, with shadows. Samples are\n"
    "handed over in the camera's frame: +z along the view (the shader's view axis), x\n"
    "right and y up. A PNG gets the colours as the shader gives them, each channel held\n"
    "to [0, 1] and scaled to 0..255, unless --exposure or --view asks for another display\n"
    "transform; an EXR gets them unheld, as linear floats.\n";

// The exit statuses are those main returns and have to follow any change there. An interrupt from
// the keyboard is signal 2, for example, and gives 130.
constexpr const char* kFooter =
    "Options take their value as --NAME VALUE or --NAME=VALUE, and the short forms as\n"
    "-N VALUE. The image is the same bit for bit whatever the number of threads. It is\n"
    "written to a temporary file beside PATH and renamed into place, so an interrupted run\n"
    "leaves no partial image. Exit status: 0 done, 1 the module or the file failed, 2 a bad\n"
    "option, 128 + signal number when interrupted.";

// The option table: every option with its value, its default and its reader.
void addOptions(CLI::App& app, Options& o) {
    // Untouched defaults for the help text. The options passed in will not do, as the caller may
    // already have changed them.
    const Options d;
    addOption(app, o, "-s,--size", "WxH",
              "image size in pixels, " + std::to_string(kMinSide) + " to " +
                  std::to_string(kMaxSide) + " a side and at most\n" + std::to_string(kMaxPixels) +
                  " pixels in all [" + std::to_string(d.width) + "x" + std::to_string(d.height) +
                  "]",
              readSize);
    addOption(
        app, o, "--layout", "NAME",
        "swatches: a grid of spheres, roughness across and\n"
        "luminosity (layer depth) down; sphere: one large sphere;\n"
        "cloth: a draped, wavy sheet [swatches]",
        oneOf<Layout>(
            {{"swatches", Layout::Swatches}, {"sphere", Layout::Sphere}, {"cloth", Layout::Cloth}},
            &Options::layout, "swatches, sphere or cloth"));
    addOption(app, o, "--grid", "CxR",
              "swatch columns and rows, 1 to " + std::to_string(kMaxGrid) + " [" +
                  std::to_string(d.columns) + "x" + std::to_string(d.rows) + "]",
              readGrid);
    addOption(app, o, "--mesh", "FILE",
              "show the mesh file FILE instead of a layout: OBJ, glTF,\n"
              "GLB, FBX, Collada (.dae), PLY or STL; every mesh in it,\n"
              "placed by its nodes, with its normals or smooth ones",
              readMesh);
    addOption(app, o, "--camera", "AZ,EL[,DIST[,FOV]]",
              "where the camera looks at the mesh from: azimuth round\n"
              "the y axis in degrees (0 looks along +z, 90 along -x),\n"
              "elevation in degrees, distance from the mesh's centre in\n"
              "bounding-sphere radii (0 frames the mesh) and the field\n"
              "of view across the shorter side in degrees [" +
                  formatNumber(d.camera.azimuth) + "," + formatNumber(d.camera.elevation) + ",0," +
                  formatNumber(d.camera.fieldOfView) + "]",
              readCamera);
    addOption(app, o, "--shadows", "on|off",
              "meshes cast shadows: a light that the mesh hides from the\n"
              "queried point gives no light there [on]",
              oneOf<bool>({{"on", true}, {"off", false}}, &Options::shadows, "on or off"));
    addOption(app, o, "--environment", "FILE|NAME",
              "light from an environment: an equirectangular map file\n"
              "(HDR, EXR or any image OpenImageIO reads), or a built-in\n"
              "one: " +
                  builtInList() +
                  ". It becomes distant lights, added\n"
                  "to those of --light; without --light the default set is\n"
                  "left out. Rays that miss a mesh see it unless\n"
                  "--background is given",
              readEnvironment);
    addOption(app, o, "--environment-lights", "N",
              "distant lights the environment becomes, 1 to " +
                  std::to_string(kMaxEnvironmentLights) + " [" +
                  std::to_string(d.environmentLights) + "]",
              wholeNumber(1, kMaxEnvironmentLights, &Options::environmentLights));
    addOption(app, o, "--color,--colour", "COLOUR",
              "surface colour, R,G,B in 0..1 or #RRGGBB; from-file: each\n"
              "material's diffuse colour, with --mesh [" +
                  formatColour(d.color) + "]",
              readColourOption);
    addOption(app, o, "--diffuse", "K",
              "diffuse level, 0 to " + formatNumber(kMaxLevel) + " [" + formatNumber(d.diffuse) +
                  "]",
              number(0.0, kMaxLevel, &Options::diffuse));
    addOption(app, o, "--specular", "K",
              "specular level, 0 to " + formatNumber(kMaxLevel) + " [" + formatNumber(d.specular) +
                  "]",
              number(0.0, kMaxLevel, &Options::specular));
    addOption(app, o, "--roughness", "V|A:B",
              "roughness above 0 up to " + formatNumber(kMaxRoughness) +
                  "; a range spreads across the\nswatch columns [swatches " +
                  formatSpread(d.roughness) + ", otherwise " + formatNumber(kCloseRoughness) + "]",
              spread(0.0, kMaxRoughness, true, &Options::roughness));
    addOption(app, o, "--luminosity", "V|A:B",
              "luminosity level 0 to 1, which sets the layer depth\n"
              "(1 - luminosity) x 100; a range spreads down the swatch\n"
              "rows [swatches " +
                  formatSpread(d.luminosity) + ", otherwise " + formatNumber(kCloseLuminosity) +
                  "]",
              spread(0.0, 1.0, false, &Options::luminosity));
    addOption(app, o, "--light", "LIGHT", lightHelp(), readOneLight);
    addOption(app, o, "--background", "COLOUR",
              "background colour, as for --color [" + formatColour(d.background) + "]",
              colour(&Options::background));
    addOption(app, o, "--samples", "N",
              "samples per pixel (anti-aliasing), 1 to " + std::to_string(kMaxSamples) + " [" +
                  std::to_string(d.samples) + "]",
              wholeNumber(1, kMaxSamples, &Options::samples));
    addOption(app, o, "-o,--output", "PATH",
              "image to write: PNG, or a linear float EXR with alpha\n"
              "coverage when PATH ends in .exr; its folder must exist\n[" +
                  d.output + "]",
              readOutput);
    // The low bound is 1 because main takes a thread count of 0 to mean that none was given, and
    // then uses the number of cores the process may run on.
    addOption(app, o, "-j,--threads", "N",
              "worker threads, 1 to " + std::to_string(kMaxThreads) +
                  " [one per core the\nprocess may run on]",
              wholeNumber(1, kMaxThreads, &Options::threads));
    // Shows the module path from the options passed in, not from the defaults, because main sets
    // it before parsing.
    addOption(app, o, "-m,--module", "PATH", "module file to load [" + o.module + "]", readModule);
    addOption(app, o, "--exposure", "STOPS",
              "exposure in stops, " + formatNumber(-kMaxStops) + " to " + formatNumber(kMaxStops) +
                  ", before the view; PNG only [0]",
              [](const std::string& text, Options& options) {
                  // Exposure and view lie inside options.display, which a pointer to a member of
                  // Options cannot reach, so these two have their own readers instead of number
                  // and oneOf.
                  return readNumber(text, -kMaxStops, kMaxStops, options.display.exposure);
              });
    addOption(
        app, o, "--view", "NAME",
        "raw: the colour as the shader gives it; srgb: sRGB\n"
        "encoded; filmic: a filmic curve, then sRGB; PNG only [raw]",
        [](const std::string& text, Options& options) {
            for (const auto& [name, view] :
                 {std::pair{"raw", View::Raw}, {"srgb", View::Srgb}, {"filmic", View::Filmic}}) {
                if (text == name) {
                    options.display.view = view;
                    return std::string();
                }
            }
            return std::string("raw, srgb or filmic");
        });
    addOption(app, o, "--labels", "on|off", "print each swatch's values under it [on]",
              oneOf<bool>({{"on", true}, {"off", false}}, &Options::labels, "on or off"));
}

// What the options say together, once each has been read.
std::string checkTogether(const CLI::App& app, Options& o) {
    // Asks the app how often an option occurred, since the values alone cannot tell a default from
    // the same value typed by the user. The first conflict found is the one reported.
    if (!o.mesh.empty()) {
        for (const char* option : {"--layout", "--grid", "--labels"}) {
            if (app.count(option) > 0) {
                return std::string(option) + ": applies to the layouts, not to --mesh";
            }
        }
        // A mesh has no swatches to label. Nothing the user chose is overridden, as --labels has
        // just been refused.
        o.labels = false;
    } else {
        for (const char* option : {"--camera", "--shadows"}) {
            if (app.count(option) > 0) {
                return std::string(option) + ": applies to --mesh only";
            }
        }
        // This conflict lies in the value of --color and not in its presence, so the flag from
        // readColourOption is tested instead of the count.
        if (o.colourFromFile) {
            return "--color: from-file applies to --mesh only";
        }
    }
    if (o.environment.empty() && app.count("--environment-lights") > 0) {
        return "--environment-lights: applies to --environment only";
    }
    // Goes by presence, so even "--exposure 0", which would change nothing, is refused for an EXR.
    if (o.floatImage) {
        for (const char* option : {"--exposure", "--view"}) {
            if (app.count(option) > 0) {
                return std::string(option) + ": applies to PNG output only; an EXR holds the "
                                             "shader's colour as it is";
            }
        }
    }
    // An explicit background wins over the environment behind a mesh; the environment still gives
    // its light. main hands the map to the mesh view only when this is true.
    o.environmentBackground = !o.environment.empty() && app.count("--background") == 0;
    if (!o.mesh.empty() || o.layout != Layout::Swatches) {
        // With a mesh, --grid has already been refused above, so only the sphere and cloth layouts
        // can get here.
        if (o.mesh.empty() && app.count("--grid") > 0) {
            return "--grid: applies to the swatches layout only";
        }
        o.columns = 1;
        o.rows = 1;
        // Has to come before the range test below: a default meant for the swatches may be a
        // range, and would then be refused although the user gave no value.
        if (app.count("--roughness") == 0) {
            o.roughness = Spread{kCloseRoughness, kCloseRoughness};
        }
        if (app.count("--luminosity") == 0) {
            o.luminosity = Spread{kCloseLuminosity, kCloseLuminosity};
        }
        const std::string layout = !o.mesh.empty()              ? "mesh"
                                   : o.layout == Layout::Sphere ? "sphere"
                                                                : "cloth";
        // Only ranges typed by the user are left by now. "--layout sphere --roughness 0.1:0.5"
        // ends with "--roughness: the sphere layout takes a single value, not a range".
        for (const auto& [option, spread] :
             {std::pair{"--roughness", o.roughness}, {"--luminosity", o.luminosity}}) {
            if (spread.isRange()) {
                return std::string(option) + ": the " + layout +
                       " layout takes a single value, not a range";
            }
        }
    }
    // Goes by the count and not by an empty list, because "--light none" asks for no lights and
    // must not bring the default set back. With an environment the list stays empty here, and main
    // adds the lights made from the map.
    if (app.count("--light") == 0) {
        o.lights = o.environment.empty() ? defaultLights() : std::vector<hostsim::Light>();
        // main leaves lights marked this way unturned, so the default set keeps its place relative
        // to the camera as the camera moves round a mesh. Lights from --light are not marked here.
        o.cameraLights = !o.mesh.empty();
    }
    return "";
}

// CLI11 names unexpected arguments last to first; this names the first of them.
std::string unexpected(const CLI::App& app) {
    const std::vector<std::string> extra = app.remaining();
    if (extra.empty()) {
        return "unexpected argument; see --help for the options accepted";
    }
    const std::string& first = extra.front();
    // Searching backwards from position 0 tests the first character alone. "--colr=1,0,0" is cut
    // at the equals sign and reported as "--colr: unknown option", while "picture.png" is reported
    // as following no option.
    return first.rfind('-', 0) == 0
               ? first.substr(0, first.find('=')) +
                     ": unknown option; see --help for the options accepted"
               : "'" + first + "' follows no option; see --help for the options accepted";
}

} // namespace

// On Print, text holds what goes to standard output; on Invalid, a reason without the program
// name, which main puts in front. The options are filled as the parse goes on, so after an Invalid
// result they may be partly changed and are fit for use only on Run.
ParseResult parseOptions(int argc, char** argv, Options& o, std::string& text) {
    CLI::App app(kDescription, kProgram);
    // Has to come before the options are added, since CLI11 copies these defaults into each new
    // option. Its own policy would refuse a repeated option, whereas here every value reaches the
    // reader, which lets --light gather several and lets the last value win elsewhere.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.set_help_flag("-h,--help", "show this text and exit");
    app.set_version_flag("--version", std::string(kProgram) + " " + KORVANTHISEL_VERSION,
                         "show the version and exit");
    app.get_formatter()->column_width(kHelpColumn);
    app.footer(kFooter);
    addOptions(app, o);

    // CLI11 reports help and version requests as exceptions too. They and ExtrasError derive from
    // ParseError, so the general handler has to stay last or it would turn --help into an error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        text = app.help();
        return ParseResult::Print;
    } catch (const CLI::CallForVersion& version) {
        // The version text has no line end of its own, and main prints the text just as it gets
        // it.
        text = std::string(version.what()) + "\n";
        return ParseResult::Print;
    } catch (const CLI::ExtrasError&) {
        text = unexpected(app);
        return ParseResult::Invalid;
    } catch (const CLI::ParseError& error) {
        text = error.what();
        return ParseResult::Invalid;
    }
    // Reached only when the parse threw nothing, so every value has been read by now. An empty
    // text means no conflict.
    text = checkTogether(app, o);
    return text.empty() ? ParseResult::Run : ParseResult::Invalid;
}

} // namespace preview
