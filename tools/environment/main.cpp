// korvanthisel-environment: the distant lights an environment map becomes, one light a line,
// as the bits of its six doubles (direction, then colour) in hexadecimal, for comparing other
// builds of the conversion (the explorer's WebAssembly) with this one, double for double.
//
//   korvanthisel-environment MAP COUNT
//
// MAP is a built-in map's name (studio, sky, sunset) or a map file's path.
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "render/environment.h"
#include "render/environment_file.h"

namespace {

std::variant<render::EnvironmentMap, std::string> readMap(const std::string& name) {
    if (std::optional<render::EnvironmentMap> builtIn = render::builtInEnvironment(name)) {
        return *builtIn;
    }
    return render::readEnvironmentFile(name);
}

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long count = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || count < 1 || count > 65536) {
        std::fprintf(stderr, "usage: korvanthisel-environment MAP COUNT (COUNT 1 to 65536)\n");
        return 2;
    }
    const auto map = readMap(argv[1]);
    if (const std::string* error = std::get_if<std::string>(&map)) {
        std::fprintf(stderr, "korvanthisel-environment: %s\n", error->c_str());
        return 1;
    }
    for (const render::EnvironmentLight& light : render::environmentLights(
             std::get<render::EnvironmentMap>(map), static_cast<int>(count))) {
        const double values[6] = {light.direction.x, light.direction.y, light.direction.z,
                                  light.colour.x,    light.colour.y,    light.colour.z};
        for (int i = 0; i < 6; ++i) {
            std::printf("%016" PRIx64 "%c", std::bit_cast<uint64_t>(values[i]), i < 5 ? ' ' : '\n');
        }
    }
    return 0;
}
