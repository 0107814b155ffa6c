// The built-in maps' fingerprints as this build computes them, against those every native
// suite holds: run under node by the WebAssembly build, which fails when they differ.
#include <cinttypes>
#include <cstdio>

#include "environment_fingerprints.h"

int main() {
    int differences = 0;
    for (const render_test::Fingerprint& expected : render_test::expectedFingerprints) {
        const render_test::Fingerprint got =
            render_test::fingerprintOf(expected.name, *render::builtInEnvironment(expected.name));
        const bool same = got.map == expected.map && got.lights == expected.lights &&
                          got.background == expected.background;
        differences += same ? 0 : 1;
        std::printf("%-7.*s map %016" PRIx64 " lights %016" PRIx64 " background %016" PRIx64 "%s\n",
                    static_cast<int>(expected.name.size()), expected.name.data(), got.map,
                    got.lights, got.background, same ? "" : "  differs from the native builds");
    }
    return differences == 0 ? 0 : 1;
}
