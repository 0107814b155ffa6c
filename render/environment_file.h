// Environment map files, read through OpenImageIO (native builds only): Radiance .hdr,
// OpenEXR and every other format OpenImageIO reads, taken as equirectangular radiance laid out
// as render/environment.h describes.
#pragma once

#include <string>
#include <variant>

#include "render/environment.h"

namespace render {

// The file's first image as linear RGB radiance: one channel is grey, two are grey and alpha,
// three or more are red, green and blue followed by channels that are ignored (alpha).
// Values stored as sRGB-encoded (8-bit formats such as PNG and JPEG) are decoded to linear.
// On failure, one line naming the file and what is wrong with it: missing, not a regular
// file, empty, unreadable, not an image, truncated or damaged, larger than 2^27 texels (a
// 16384 x 8192 panorama), or without light (every texel zero, negative, infinite or not a
// number). Control characters in the name show as '?'.
std::variant<EnvironmentMap, std::string> readEnvironmentFile(const std::string& path);

} // namespace render
