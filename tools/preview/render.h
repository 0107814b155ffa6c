// The preview's renderer: casts rays along +z into the chosen layout, shades every hit by
// calling the module's evaluate with a filled sample record, and averages the samples of each
// pixel. Rows are shared out among worker threads, one shader instance each.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/shader_handler.h"
#include "tools/preview/options.h"

namespace preview {

// An 8-bit RGB image, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct RenderStats {
    uint64_t samplesShaded = 0; // evaluate calls
    double seconds = 0.0;       // wall time of the shading, threads started to threads joined
    bool stopped = false;       // `stop` was raised before every row was done
};

// Renders `options` into `picture` with one worker per entry of `instances`, each shading
// only with its own instance. The instances must have had their time step. Stops early,
// leaving the picture incomplete, when `stop` becomes non-zero. `progress` (if set) is called
// on the calling thread now and then with the fraction of rows done.
RenderStats render(const Options& options, const ShaderHandlerTable& table,
                   const std::vector<ShaderInstanceHandle*>& instances,
                   const std::atomic<int>& stop, Picture& picture,
                   const std::function<void(double)>& progress);

} // namespace preview
