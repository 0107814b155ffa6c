// The display transform: how a pixel's colour, as the shader gave it, becomes a value on the
// screen. Exposure scales it by 2^stops; the view then maps it to [0, 1].
#pragma once

namespace preview {

enum class View {
    Raw,    // the colour as the host shows it, held to [0, 1]
    Srgb,   // encoded with the sRGB transfer curve
    Filmic, // a rational curve with a toe and a soft shoulder, then sRGB encoded
};

struct Display {
    double exposure = 0.0; // stops; 0 leaves the colour as it is
    View view = View::Raw;
};

// The displayed value in [0, 1] of a channel value `linear` already held to [0, 1]. With the
// default display it is `linear` itself, bit for bit.
double displayValue(double linear, const Display& display);

} // namespace preview
