#include "render/environment_file.h"

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace render {

namespace {

// OpenImageIO's message cut to its first line, without trailing blanks.
std::string firstLine(std::string text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) {
        text.resize(end);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

std::string failure(const std::string& path, const std::string& what,
                    const std::string& detail = {}) {
    // A control character in the name (a line break, say) would break the one line.
    std::string name = path;
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
            c = '?';
        }
    }
    std::string line = "environment map \"" + name + "\": " + what;
    const std::string shortDetail = firstLine(detail);
    if (!shortDetail.empty()) {
        line += " (" + shortDetail + ")";
    }
    return line;
}

double srgbToLinear(double e) {
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

// The largest map taken: 2^27 texels, a 16384 x 8192 panorama, 1.5 GiB of floats.
constexpr std::size_t maximumTexels = std::size_t{1} << 27;

} // namespace

std::variant<EnvironmentMap, std::string> readEnvironmentFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return failure(path, "no such file");
    }
    if (error) {
        return failure(path, "cannot be read", error.message());
    }
    if (!fs::is_regular_file(status)) {
        return failure(path, "not a regular file");
    }
    const std::uintmax_t bytes = fs::file_size(path, error);
    if (error) {
        return failure(path, "cannot be read", error.message());
    }
    if (bytes == 0) {
        return failure(path, "the file is empty");
    }

    auto input = OIIO::ImageInput::open(path);
    if (!input) {
        const std::string detail = OIIO::geterror();
        // A file that exists but cannot be opened at all, against one no reader recognises.
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (probe == nullptr) {
            return failure(path, "cannot be read", detail);
        }
        std::fclose(probe);
        return failure(path, "not an image OpenImageIO can read", detail);
    }
    const OIIO::ImageSpec& header = input->spec();
    if (header.width < 1 || header.height < 1 || header.nchannels < 1) {
        return failure(path, "the image has no texels");
    }
    if (header.deep) {
        return failure(path, "deep images are not environment maps");
    }
    const auto width = static_cast<std::size_t>(header.width);
    const auto height = static_cast<std::size_t>(header.height);
    if (width > maximumTexels / height) {
        return failure(path, "the image is too large (more than 2^27 texels)");
    }
    const std::size_t texels = width * height;

    // Red, green and blue straight into the map; a grey channel into its first third, spread
    // over the three from the last texel back.
    EnvironmentMap map;
    map.width = header.width;
    map.height = header.height;
    map.rgb.resize(texels * 3);
    const int read = header.nchannels >= 3 ? 3 : 1;
    if (!input->read_image(0, 0, 0, read, OIIO::TypeDesc::FLOAT, map.rgb.data())) {
        return failure(path, "the file is truncated or damaged", input->geterror());
    }
    input->close();
    if (read == 1) {
        for (std::size_t t = texels; t-- > 0;) {
            const float grey = map.rgb[t];
            map.rgb[t * 3] = map.rgb[t * 3 + 1] = map.rgb[t * 3 + 2] = grey;
        }
    }
    if (header.get_string_attribute("oiio:ColorSpace") == "sRGB") {
        for (float& value : map.rgb) {
            value = static_cast<float>(srgbToLinear(static_cast<double>(value)));
        }
    }
    if (environmentLights(map, 1).empty()) {
        return failure(path, "no light (every texel is zero, negative, infinite or not a number)");
    }
    return map;
}

} // namespace render
