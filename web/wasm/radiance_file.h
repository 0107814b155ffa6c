// A user's environment file, an equirectangular Radiance HDR (.hdr) image, read into a map by
// stb_image (Debian's libstb-dev) inside the WebAssembly build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "render/environment.h"

namespace web {

// The map in the `size` bytes of a Radiance HDR file, or a one-line reason it could not be
// read.
std::variant<render::EnvironmentMap, std::string> readRadianceFile(const uint8_t* bytes,
                                                                   std::size_t size);

} // namespace web
