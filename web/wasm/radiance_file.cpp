/*
 * Checks the size, then the signature, then has stb_image decode to floats that are copied into
 * the map; the first step to fail returns its reason as the string.
 */
#include "web/wasm/radiance_file.h"

#include <climits>
#include <memory>

// stb_image reads Radiance HDR alone here, from memory, and reports why it failed.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_HDR
#define STBI_NO_STDIO
#include <stb_image.h>

namespace web {

std::variant<render::EnvironmentMap, std::string> readRadianceFile(const uint8_t* bytes,
                                                                   std::size_t size) {
    // stb_image takes the length as an int, so a size above INT_MAX would not survive the cast
    // below.
    if (size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
        return std::string("the file is empty or too large");
    }
    const int length = static_cast<int>(size);
    if (stbi_is_hdr_from_memory(bytes, length) == 0) {
        return std::string("the file is not a Radiance HDR (.hdr) image");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 3 requests RGB whatever channel count the file has; the deleter frees stb_image's
    // buffer on every return.
    const std::unique_ptr<float, void (*)(void*)> pixels(
        stbi_loadf_from_memory(bytes, length, &width, &height, &channels, 3), stbi_image_free);
    if (!pixels) {
        return std::string("the HDR image could not be read: ") + stbi_failure_reason();
    }
    render::EnvironmentMap map;
    map.width = width;
    map.height = height;
    // A 4 by 2 image copies 4 * 2 * 3 = 24 floats.
    map.rgb.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) *
                                                    static_cast<std::size_t>(height) * 3);
    return map;
}

} // namespace web
