// The explorer's side of the WebAssembly build: the stand-in host opens the module linked
// into this program through its descriptor, activates its "ShaderHandler" server and creates
// one instance, as the rendering host does; the page's script then shades single samples and
// renders pictures with the preview's renderer through the handler table's evaluate.
//
// Numbers cross between script and module through one exchange area of doubles, whose
// address explorer_exchange gives; the layouts are those of tools/shade/sample_shading.h for
// samples and of readOptions below for pictures.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/module_descriptor.h"
#include "hostsim/module_file.h"
#include "hostsim/scene.h"
#include "render/environment.h"
#include "render/options.h"
#include "render/renderer.h"
#include "tools/shade/sample_shading.h"
#include "web/wasm/radiance_file.h"

extern "C" const ModuleDescriptor _mod_descrip;

namespace {

struct Explorer {
    hostsim::ActivatedShader shader;
    ShaderInstanceHandle* instance = nullptr;
    std::string error;
    std::vector<double> exchange = std::vector<double>(4096, 0.0);
    hostsim::Scene scene; // the picture's lights
    preview::Picture picture;
    std::vector<uint8_t> rgba; // rows of the picture for the canvas
    std::unique_ptr<preview::RowRenderer> renderer;
    render::EnvironmentMap environment;   // the map lights are made of and the backdrop shows
    std::vector<uint8_t> environmentFile; // a map file's bytes, as the page hands them over
};

Explorer& explorer() {
    static Explorer state;
    return state;
}

constexpr int kOptionDoubles = 27;
constexpr int kLightOptionDoubles = 8;
constexpr int kMaxLights = 192; // the page's own lights and an environment's

// The environment seen behind the picture: a camera of the given field of view looking along
// +z from the picture's centre, the map turned about +y by the rotation, times `intensity`.
struct Backdrop {
    const render::EnvironmentMap* map;
    double halfHeight; // the picture's half height in pixels
    double centreX;
    double tanHalfView; // tan of half the vertical field of view
    double cosTurn;
    double sinTurn;
    double intensity;

    Vec3 operator()(double x, double y) const {
        const double vx = (x - centreX) / halfHeight * tanHalfView;
        const double vy = (halfHeight - y) / halfHeight * tanHalfView;
        // The map's own direction for the view direction (vx, vy, 1): turned back.
        const Vec3 along{vx * cosTurn - sinTurn, vy, vx * sinTurn + cosTurn};
        const Vec3 radiance = render::environmentRadiance(*map, along);
        return Vec3{radiance.x * intensity, radiance.y * intensity, radiance.z * intensity};
    }
};

int intOf(double value, int low, int high) {
    if (!(value >= low)) {
        return low;
    }
    return value <= high ? static_cast<int>(value) : high;
}

Vec3 vec3At(const double* values) {
    return Vec3{values[0], values[1], values[2]};
}

// The picture's settings: layout (0 swatches, 1 sphere, 2 cloth), width, height, samples per
// pixel, labels (0 or 1), colour (three), diffuse, specular, roughness first and last,
// luminosity first and last, swatch columns and rows, background (three), the number of
// lights, exposure in stops, view (0 raw, 1 srgb, 2 filmic), whether the background shows the
// environment (0 or 1), the environment's turn about +y as its cosine and sine, its intensity
// and the tangent of half the backdrop's vertical field of view; then for each light its kind
// (0 distant, 1 point), its direction or position (three), colour (three) and intensity.
bool readOptions(const double* v, int available, preview::Options& o) {
    if (available < kOptionDoubles) {
        return false;
    }
    const int lights = intOf(v[19], 0, kMaxLights);
    if (available < kOptionDoubles + lights * kLightOptionDoubles) {
        return false;
    }
    o.layout = static_cast<preview::Layout>(intOf(v[0], 0, 2));
    o.width = intOf(v[1], 8, 4096);
    o.height = intOf(v[2], 8, 4096);
    o.samples = intOf(v[3], 1, 256);
    o.labels = v[4] != 0.0;
    o.color = vec3At(v + 5);
    o.diffuse = v[8];
    o.specular = v[9];
    o.roughness = preview::Spread{v[10], v[11]};
    o.luminosity = preview::Spread{v[12], v[13]};
    o.columns = o.layout == preview::Layout::Swatches ? intOf(v[14], 1, 64) : 1;
    o.rows = o.layout == preview::Layout::Swatches ? intOf(v[15], 1, 64) : 1;
    o.background = vec3At(v + 16);
    o.display.exposure = v[20] >= -10.0 && v[20] <= 10.0 ? v[20] : 0.0;
    o.display.view = static_cast<preview::View>(intOf(v[21], 0, 2));
    o.threads = 1;
    o.backdrop = nullptr;
    const Explorer& e = explorer();
    if (v[22] == 1.0 && e.environment.width > 0) {
        o.backdrop =
            Backdrop{&e.environment, o.height * 0.5, o.width * 0.5, v[26], v[23], v[24], v[25]};
    }
    o.lights.clear();
    for (int i = 0; i < lights; ++i) {
        const double* l = v + kOptionDoubles + i * kLightOptionDoubles;
        hostsim::Light light;
        light.kind = l[0] == 1.0 ? hostsim::Light::Kind::Point : hostsim::Light::Kind::Distant;
        if (light.kind == hostsim::Light::Kind::Point) {
            light.position = vec3At(l + 1);
        } else {
            light.direction = vec3At(l + 1);
        }
        light.colour = vec3At(l + 4);
        light.intensity = l[7];
        o.lights.push_back(light);
    }
    return true;
}

} // namespace

extern "C" {

// Opens the linked module and makes the instance; 0 when done, otherwise 1 with the reason in
// explorer_error.
EMSCRIPTEN_KEEPALIVE int explorer_open() {
    Explorer& e = explorer();
    if (e.instance != nullptr) {
        return 0;
    }
    if (!hostsim::activateShader(
            hostsim::ModuleFile::fromDescriptor(&_mod_descrip, "korvanthisel-linked", e.error),
            "korvanthisel", e.shader, e.error)) {
        return 1;
    }
    const char* createError = nullptr;
    e.instance = e.shader.table.create(&createError);
    if (e.instance == nullptr) {
        e.error = createError != nullptr ? createError : "the module made no shader instance";
        return 1;
    }
    if (const char* timeError = e.shader.table.newTime(e.instance, 0, 0.0); timeError != nullptr) {
        e.error = timeError;
        return 1;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* explorer_error() {
    return explorer().error.c_str();
}

// The exchange area, made room for `doubles` doubles; its address changes only here.
EMSCRIPTEN_KEEPALIVE double* explorer_exchange(int doubles) {
    Explorer& e = explorer();
    if (doubles > 0 && static_cast<std::size_t>(doubles) > e.exchange.size()) {
        e.exchange.resize(static_cast<std::size_t>(doubles));
    }
    return e.exchange.data();
}

// Shades the sample at the start of the exchange area, followed by `lightCount` lights, and
// writes the six result doubles over its start.
EMSCRIPTEN_KEEPALIVE void explorer_shade(int lightCount) {
    Explorer& e = explorer();
    const std::size_t needed = static_cast<std::size_t>(shade::kSampleDoubles) +
                               static_cast<std::size_t>(lightCount) * shade::kLightDoubles;
    if (e.instance == nullptr || lightCount < 0 || needed > e.exchange.size()) {
        return;
    }
    double result[shade::kResultDoubles];
    shade::shadeSample(e.shader.table, e.instance, e.exchange.data(),
                       e.exchange.data() + shade::kSampleDoubles, lightCount, result);
    for (int i = 0; i < shade::kResultDoubles; ++i) {
        e.exchange[static_cast<std::size_t>(i)] = result[i];
    }
}

// Starts a picture with the settings in the exchange area; 0 when they were read.
EMSCRIPTEN_KEEPALIVE int explorer_picture_begin() {
    Explorer& e = explorer();
    preview::Options options;
    if (e.instance == nullptr ||
        !readOptions(e.exchange.data(), static_cast<int>(e.exchange.size()), options)) {
        return 1;
    }
    e.renderer.reset();
    e.scene.lights = options.lights;
    e.renderer =
        std::make_unique<preview::RowRenderer>(options, e.shader.table, e.instance, e.picture);
    return 0;
}

// Renders rows first to first + count - 1 of the picture begun; returns the samples shaded.
EMSCRIPTEN_KEEPALIVE double explorer_picture_rows(int first, int count) {
    Explorer& e = explorer();
    if (!e.renderer) {
        return 0.0;
    }
    const hostsim::ActiveScene active(e.scene);
    const uint64_t shaded = e.renderer->renderRows(first, count);
    return static_cast<double>(shaded);
}

// A quick look at rows first to first + count - 1 of the picture begun, one sample for every
// block x block square; returns the samples shaded.
EMSCRIPTEN_KEEPALIVE double explorer_picture_blocks(int first, int count, int block) {
    Explorer& e = explorer();
    if (!e.renderer) {
        return 0.0;
    }
    const hostsim::ActiveScene active(e.scene);
    const uint64_t shaded = e.renderer->renderBlocks(first, count, block);
    return static_cast<double>(shaded);
}

// Draws the labels once every row is done.
EMSCRIPTEN_KEEPALIVE void explorer_picture_finish() {
    Explorer& e = explorer();
    if (e.renderer) {
        e.renderer->finish();
    }
}

// The picture's pixels: 8-bit RGB, rows top to bottom.
EMSCRIPTEN_KEEPALIVE const uint8_t* explorer_picture_pixels() {
    return explorer().picture.rgb.data();
}

// Rows first to first + count - 1 of the picture as 8-bit RGBA, opaque, as a canvas takes
// them; the area is the module's and stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const uint8_t* explorer_picture_rgba(int first, int count) {
    Explorer& e = explorer();
    const std::size_t width = static_cast<std::size_t>(e.picture.width);
    const std::size_t from = static_cast<std::size_t>(std::max(0, first)) * width;
    const std::size_t pixels = std::min(static_cast<std::size_t>(std::max(0, count)) * width,
                                        e.picture.rgb.size() / 3 - from);
    e.rgba.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        e.rgba[i * 4] = e.picture.rgb[(from + i) * 3];
        e.rgba[i * 4 + 1] = e.picture.rgb[(from + i) * 3 + 1];
        e.rgba[i * 4 + 2] = e.picture.rgb[(from + i) * 3 + 2];
        e.rgba[i * 4 + 3] = 255;
    }
    return e.rgba.data();
}

// The name of built-in map `index`, or an empty name past the last.
EMSCRIPTEN_KEEPALIVE const char* explorer_environment_builtin_name(int index) {
    const std::vector<std::string_view> names = render::builtInEnvironmentNames();
    // The names are literals, so each view's text ends in a terminating zero.
    return index >= 0 && static_cast<std::size_t>(index) < names.size()
               ? names[static_cast<std::size_t>(index)].data()
               : "";
}

// Makes built-in map `index` the environment; 0 when done, otherwise 1 with the reason in
// explorer_error.
EMSCRIPTEN_KEEPALIVE int explorer_environment_builtin(int index) {
    Explorer& e = explorer();
    std::optional<render::EnvironmentMap> map =
        render::builtInEnvironment(explorer_environment_builtin_name(index));
    if (!map) {
        e.error = "there is no built-in environment " + std::to_string(index);
        return 1;
    }
    e.environment = std::move(*map);
    return 0;
}

// Room for a map file of `bytes` bytes, to be filled by the page.
EMSCRIPTEN_KEEPALIVE uint8_t* explorer_environment_file_bytes(int bytes) {
    Explorer& e = explorer();
    e.environmentFile.assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), 0);
    return e.environmentFile.data();
}

// Reads the map file handed over as the environment; 0 when done, otherwise 1 with the reason
// in explorer_error (the environment is then as it was).
EMSCRIPTEN_KEEPALIVE int explorer_environment_file() {
    Explorer& e = explorer();
    auto read = web::readRadianceFile(e.environmentFile.data(), e.environmentFile.size());
    e.environmentFile = {};
    if (std::string* reason = std::get_if<std::string>(&read)) {
        e.error = *reason;
        return 1;
    }
    e.environment = std::move(std::get<render::EnvironmentMap>(read));
    return 0;
}

// The environment as at most `count` distant lights, written into the exchange area as six
// doubles each (direction, colour); returns how many there are.
EMSCRIPTEN_KEEPALIVE int explorer_environment_lights(int count) {
    Explorer& e = explorer();
    const std::vector<render::EnvironmentLight> lights =
        render::environmentLights(e.environment, count);
    double* out = explorer_exchange(static_cast<int>(lights.size()) * 6);
    for (const render::EnvironmentLight& light : lights) {
        for (const double value : {light.direction.x, light.direction.y, light.direction.z,
                                   light.colour.x, light.colour.y, light.colour.z}) {
            *out++ = value;
        }
    }
    return static_cast<int>(lights.size());
}

// The environment's size: width, or height when `which` is 1.
EMSCRIPTEN_KEEPALIVE int explorer_environment_size(int which) {
    const Explorer& e = explorer();
    return which == 1 ? e.environment.height : e.environment.width;
}

} // extern "C"
