// The preview's renderer: casts rays along +z into the chosen layout, shades every hit by
// calling the module's evaluate with a filled sample record, and averages the samples of each
// pixel. Rows are shared out among worker threads, one shader instance each, or rendered a
// band at a time on the caller's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/shader_handler.h"
#include "render/options.h"

namespace preview {

// An 8-bit RGB image, rows top to bottom, and beside it, when the options ask for a float
// image, the linear one.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    // Red, green, blue and alpha per pixel: the average over the pixel's samples of the colour
    // the shader wrote (0 where a sample sees the background) and the share of samples that
    // hit the surface. Empty unless Options::floatImage.
    std::vector<float> linear;
};

// What a camera ray hits: what the sample record is filled with.
struct Hit {
    Vec3 position;
    Vec3 normal;
    Vec3 colour;
    double roughness;
    double luminosity;
};

// What the camera sees: the analytic layouts, or a mesh.
class Surface {
  public:
    virtual ~Surface() = default;
    // The surface seen by the sample at image point (sx, sy) of pixel (px, py), or false with
    // the background's colour along that ray in `background`.
    virtual bool hit(int px, int py, double sx, double sy, Hit& hit, Vec3& background) const = 0;
    // The same for `count` (at most kGroup) samples of pixel (px, py) at once, into `hits`,
    // `backgrounds` and `found`; as hit() for each unless a surface does better.
    static constexpr int kGroup = 16;
    virtual void hits(int px, int py, int count, const double* sx, const double* sy, Hit* hits,
                      Vec3* backgrounds, bool* found) const {
        for (int i = 0; i < count; ++i) {
            found[i] = hit(px, py, sx[i], sy[i], hits[i], backgrounds[i]);
        }
    }
    // True when every ray that misses sees the same background, the options' colour.
    virtual bool uniformBackground() const { return true; }
    // Draws what goes over the finished picture.
    virtual void drawLabels(Picture&) const {}
};

struct RenderStats {
    uint64_t samplesShaded = 0; // evaluate calls
    double seconds = 0.0;       // wall time of the shading, threads started to threads joined
    bool stopped = false;       // `stop` was raised before every row was done
};

// Offset within pixel (px, py) of its sample k of n: the pixel centre for a single sample,
// otherwise a Hammersley set shifted by an amount fixed by the pixel alone, so every pixel
// gets the same samples whichever thread renders it.
void sampleOffset(int px, int py, int k, int n, double& u, double& v);

// Renders `options` into `picture` with one worker per entry of `instances`, each shading
// only with its own instance. The instances must have had their time step. Stops early,
// leaving the picture incomplete, when `stop` becomes non-zero. `progress` (if set) is called
// on the calling thread now and then with the fraction of rows done.
RenderStats render(const Options& options, const ShaderHandlerTable& table,
                   const std::vector<ShaderInstanceHandle*>& instances,
                   const std::atomic<int>& stop, Picture& picture,
                   const std::function<void(double)>& progress);

// The same for what `surface` shows instead of the options' layout.
RenderStats render(const Options& options, const Surface& surface, const ShaderHandlerTable& table,
                   const std::vector<ShaderInstanceHandle*>& instances,
                   const std::atomic<int>& stop, Picture& picture,
                   const std::function<void(double)>& progress);

// Renders `options` on the calling thread alone, a band of rows at a time, for a caller that
// has no threads or wants to show the picture as it fills in and to stop between bands. Each
// row comes out byte for byte as render() makes it. The picture is sized and cleared by the
// constructor; `instance` must have had its time step.
class RowRenderer {
  public:
    RowRenderer(const Options& options, const ShaderHandlerTable& table,
                ShaderInstanceHandle* instance, Picture& picture);
    ~RowRenderer();
    RowRenderer(const RowRenderer&) = delete;
    RowRenderer& operator=(const RowRenderer&) = delete;

    // Shades rows first to first + count - 1 (those inside the picture); returns the number
    // of evaluate calls made.
    uint64_t renderRows(int first, int count);

    // A quick look at the same layout: for every `block` × `block` square whose top row is
    // among rows first to first + count - 1, shades its centre pixel alone and fills the
    // square with it. Returns the number of evaluate calls made.
    uint64_t renderBlocks(int first, int count, int block);

    // Draws the labels, once every row has been rendered.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace preview
