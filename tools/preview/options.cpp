#include "tools/preview/options.h"

#include <functional>
#include <sstream>

#include <CLI/CLI.hpp>

namespace preview {

namespace {

constexpr const char* kProgram = "korvanthisel-preview";

constexpr int kMinSide = 8;
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 100LL * 1000 * 1000;
constexpr int kMaxGrid = 64;
constexpr int kMaxSamples = 4096;
constexpr int kMaxThreads = 1024;
constexpr double kMaxLevel = 100.0;
constexpr double kMaxRoughness = 100.0;
constexpr double kMaxStops = 10.0;

// Roughness and luminosity of the close-up layouts when none is given.
constexpr double kCloseRoughness = 0.3;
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
    const CLI::Validator valid(
        [read, &o](std::string& text) {
            Options scratch = o;
            const std::string accepts = read(text, scratch);
            return accepts.empty() ? accepts : "'" + text + "' is not valid; accepts " + accepts;
        },
        "");
    return app.add_option(names, description)
        ->type_name(value)
        ->check(valid)
        ->each([read, &o](const std::string& text) { read(text, o); });
}

// One of a few names, each standing for a value.
template <typename T>
Reader oneOf(std::vector<std::pair<std::string, T>> names, T Options::*field, std::string accepts) {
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

Reader spread(double low, double high, bool lowOpen, Spread Options::*field) {
    return [=](const std::string& text, Options& o) {
        return readSpread(text, low, high, lowOpen, o.*field);
    };
}

std::string readOutput(const std::string& text, Options& o) {
    if (text.empty() || text.back() == '/') {
        return "the path of a PNG file to write";
    }
    o.output = text;
    return "";
}

std::string readModule(const std::string& text, Options& o) {
    if (text.empty()) {
        return "the path of a module file";
    }
    o.module = text;
    return "";
}

std::string readSize(const std::string& text, Options& o) {
    Extent size;
    if (std::string accepts = readExtent(text, kMinSide, kMaxSide, size); !accepts.empty()) {
        return accepts;
    }
    if (static_cast<long long>(size.first) * size.second > kMaxPixels) {
        return "at most " + std::to_string(kMaxPixels) + " pixels in all";
    }
    o.width = size.first;
    o.height = size.second;
    return "";
}

std::string readGrid(const std::string& text, Options& o) {
    Extent grid;
    if (std::string accepts = readExtent(text, 1, kMaxGrid, grid); !accepts.empty()) {
        return accepts;
    }
    o.columns = grid.first;
    o.rows = grid.second;
    return "";
}

std::string readOneLight(const std::string& text, Options& o) {
    return readLight(text, o.lights);
}

std::string lightHelp() {
    std::ostringstream out;
    out << "a light; repeat for several; any --light replaces the\n"
           "default set. LIGHT is one of\n"
           "  distant:DX,DY,DZ[:COLOUR[:INTENSITY]]  travelling along\n"
           "    DX,DY,DZ (from the light towards the surface)\n"
           "  point:X,Y,Z[:COLOUR[:INTENSITY]]  at X,Y,Z, no falloff\n"
           "  none  no light at all\n"
           "COLOUR as for --color [1,1,1], INTENSITY 0 to 1000 [1].\n"
           "Each sphere is centred at the origin with radius 1; the\n"
           "cloth spans about -1.2..1.2 in y.\n"
           "Directions need not be of unit length.";
    const char* names[] = {"key  ", "fill ", "rim  "};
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

constexpr const char* kDescription =
    "Renders the korvanthisel shader to a PNG image through the module file, loaded and\n"
    "driven by the stand-in host as the rendering host would. The camera looks along +z\n"
    "(the shader's view axis); x points right and y up. Colours are written to the image\n"
    "as the shader gives them, each channel held to [0, 1] and scaled to 0..255, unless\n"
    "--exposure or --view asks for another display transform.\n";

constexpr const char* kFooter =
    "Options take their value as --NAME VALUE or --NAME=VALUE, and the short forms as\n"
    "-N VALUE. The image is the same bit for bit whatever the number of threads. It is\n"
    "written to a temporary file beside PATH and renamed into place, so an interrupted run\n"
    "leaves no partial image. Exit status: 0 done, 1 the module or the file failed, 2 a bad\n"
    "option, 128 + signal number when interrupted.";

// The option table: every option with its value, its default and its reader.
void addOptions(CLI::App& app, Options& o) {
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
    addOption(app, o, "--color,--colour", "COLOUR",
              "surface colour, R,G,B in 0..1 or #RRGGBB\n[" + formatColour(d.color) + "]",
              colour(&Options::color));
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
              "PNG file to write; its folder must exist\n[" + d.output + "]", readOutput);
    addOption(app, o, "-j,--threads", "N",
              "worker threads, 1 to " + std::to_string(kMaxThreads) +
                  " [one per core the\nprocess may run on]",
              wholeNumber(1, kMaxThreads, &Options::threads));
    addOption(app, o, "-m,--module", "PATH", "module file to load [" + o.module + "]", readModule);
    addOption(app, o, "--exposure", "STOPS",
              "exposure in stops, " + formatNumber(-kMaxStops) + " to " + formatNumber(kMaxStops) +
                  ", before the view [0]",
              [](const std::string& text, Options& options) {
                  return readNumber(text, -kMaxStops, kMaxStops, options.display.exposure);
              });
    addOption(
        app, o, "--view", "NAME",
        "raw: the colour as the shader gives it; srgb: sRGB\n"
        "encoded; filmic: a filmic curve, then sRGB [raw]",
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
    if (o.layout != Layout::Swatches) {
        if (app.count("--grid") > 0) {
            return "--grid: applies to the swatches layout only";
        }
        o.columns = 1;
        o.rows = 1;
        if (app.count("--roughness") == 0) {
            o.roughness = Spread{kCloseRoughness, kCloseRoughness};
        }
        if (app.count("--luminosity") == 0) {
            o.luminosity = Spread{kCloseLuminosity, kCloseLuminosity};
        }
        const std::string layout = o.layout == Layout::Sphere ? "sphere" : "cloth";
        for (const auto& [option, spread] :
             {std::pair{"--roughness", o.roughness}, {"--luminosity", o.luminosity}}) {
            if (spread.isRange()) {
                return std::string(option) + ": the " + layout +
                       " layout takes a single value, not a range";
            }
        }
    }
    if (app.count("--light") == 0) {
        o.lights = defaultLights();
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
    return first.rfind('-', 0) == 0
               ? first.substr(0, first.find('=')) +
                     ": unknown option; see --help for the options accepted"
               : "'" + first + "' follows no option; see --help for the options accepted";
}

} // namespace

ParseResult parseOptions(int argc, char** argv, Options& o, std::string& text) {
    CLI::App app(kDescription, kProgram);
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.set_help_flag("-h,--help", "show this text and exit");
    app.set_version_flag("--version", std::string(kProgram) + " " + KORVANTHISEL_VERSION,
                         "show the version and exit");
    app.get_formatter()->column_width(kHelpColumn);
    app.footer(kFooter);
    addOptions(app, o);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        text = app.help();
        return ParseResult::Print;
    } catch (const CLI::CallForVersion& version) {
        text = std::string(version.what()) + "\n";
        return ParseResult::Print;
    } catch (const CLI::ExtrasError&) {
        text = unexpected(app);
        return ParseResult::Invalid;
    } catch (const CLI::ParseError& error) {
        text = error.what();
        return ParseResult::Invalid;
    }
    text = checkTogether(app, o);
    return text.empty() ? ParseResult::Run : ParseResult::Invalid;
}

} // namespace preview
