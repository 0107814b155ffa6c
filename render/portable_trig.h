// Sine, cosine and arc tangent from IEEE double arithmetic and the square root alone, which
// every platform rounds the same way; the C libraries' own functions may differ in the last
// bit between glibc, MinGW and emscripten. Accurate to a few units in the last place.
#pragma once

namespace render {

// sin(x) and cos(x) for |x| up to a few thousand (the reduction by pi/2 is exact there).
void portableSinCos(double x, double& sine, double& cosine);

// The angle of (x, y) in [-pi, pi], as atan2(y, x); 0 when both are zero. Finite arguments.
double portableAtan2(double y, double x);

} // namespace render
