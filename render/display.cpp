#include "render/display.h"

#include <cmath>

namespace preview {

namespace {

double heldToUnit(double value) {
    if (!(value > 0.0)) {
        return 0.0;
    }
    return value < 1.0 ? value : 1.0;
}

// The sRGB transfer curve from linear light to the encoded value.
double srgbEncoded(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// x (2.51 x + 0.03) / (x (2.43 x + 0.59) + 0.14): a toe that deepens the darks, white at about
// 7.2 times the linear white, and a shoulder that rolls highlights off instead of clipping.
double filmicCurve(double x) {
    return x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14);
}

} // namespace

double displayValue(double linear, const Display& display) {
    // pow(2, stops) is exact for whole stops and 1 for none.
    const double exposed =
        display.exposure == 0.0 ? linear : linear * std::pow(2.0, display.exposure);
    switch (display.view) {
    case View::Srgb:
        return heldToUnit(srgbEncoded(heldToUnit(exposed)));
    case View::Filmic:
        // Above 1 too: the shoulder is there for what exposure lifts past white.
        return heldToUnit(srgbEncoded(heldToUnit(filmicCurve(exposed > 0.0 ? exposed : 0.0))));
    case View::Raw:
        break;
    }
    return heldToUnit(exposed);
}

} // namespace preview
