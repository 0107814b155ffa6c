// A small built-in bitmap font (5 x 7 dots in a 6 x 8 box) for the labels of the preview.
// Lower-case letters are drawn as capitals; characters it does not know are drawn blank.
#pragma once

#include <cstdint>
#include <string_view>

namespace preview {

constexpr int kGlyphWidth = 6;  // advance per character, in dots
constexpr int kGlyphHeight = 8; // line height, in dots

// Width and height in pixels of `text` drawn at `scale` pixels per dot.
int textWidth(std::string_view text, int scale);
inline int textHeight(int scale) {
    return kGlyphHeight * scale;
}

// Draws `text` into an RGB image (3 bytes a pixel, rows of `width` pixels) with its top-left
// corner at (x, y), clipped to the image.
void drawText(uint8_t* rgb, int width, int height, int x, int y, std::string_view text, int scale,
              const uint8_t colour[3]);

} // namespace preview
