/*
 * Shades a picture by asking a surface what each sample sees, passing the hits to the shader
 * table's evaluate and averaging the results into pixels. The built-in surface lays out a grid of
 * spheres or one folded cloth, with captions. Two drivers share the same row shading: one spreads
 * rows over a thread per shader instance, the other renders slices on the caller's thread,
 * optionally as coarse blocks first. In both, the picture's buffers are sized before any shading,
 * and labels go on last because shading would overwrite them.
 */
#include "render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "hostsim/scene.h"
#include "reference/literal_steps.h"
#include "render/font.h"
#include "tools/random_bits.h"

namespace preview {

namespace {

// Three significant digits keep captions short: 0.85 gives "0.85" and 1234 gives "1.23e+03".
std::string formatValue(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3g", value);
    return text;
}

// The layer depth the module derives from the luminosity level.
std::string formatDepth(double luminosity) {
    return formatValue(reference::layerDepth(luminosity));
}

// Where everything sits in the image. Spheres have radius 1 and are centred at the origin of
// their own frame; the cloth has one frame for the whole picture.
class Geometry : public Surface {
  public:
    // Fixes all pixel measurements once, so that hit and drawLabels agree on where things are.
    // Columns and rows must be at least 1, as both are divisors.
    explicit Geometry(const Options& o) : o_(o) {
        const double w = o.width;
        const double h = o.height;
        if (o.layout == Layout::Cloth) {
            if (o.labels) {
                const Band band = bandFor(captionLines(o.roughness.first, o.luminosity.first),
                                          o.width, o.height / 4);
                captionBand_ = band.height;
                captionScale_ = band.scale;
            }
            // Taken from the full height, so a caption crops the cloth without changing the size
            // of its folds. At 900 pixels high, one unit is 375 pixels.
            clothScale_ = h / 2.4;
            const double usable = h - captionBand_;
            clothTop_ = usable * 0.06;
            clothBottom_ = usable * 0.94;
            clothLeft_ = w * 0.06;
            clothRight_ = w * 0.94;
            return;
        }
        if (o.layout == Layout::Swatches && o.labels) {
            header_ = "ROUGHNESS ACROSS - LUMINOSITY (LAYER DEPTH) DOWN";
            // The largest whole scale up to 3 at which the text fills at most nine tenths of the
            // width. Integer division gives 0 when even scale 1 is too wide, and the header is
            // then left out.
            headerScale_ = std::min(3, (o.width * 9 / 10) / std::max(1, textWidth(header_, 1)));
            headerBand_ = headerScale_ > 0 ? textHeight(headerScale_) + 2 * headerScale_ * 4 : 0;
            // A header taking more than a quarter of the height is dropped to leave room for the
            // spheres.
            if (headerBand_ * 4 > o.height) {
                headerBand_ = 0;
            }
        }
        cellWidth_ = w / o.columns;
        cellHeight_ = (h - headerBand_) / o.rows;
        if (o.labels) {
            // The widest label of any cell decides the size of them all.
            std::vector<std::string> widest = {"", "", ""};
            for (int c = 0; c < o.columns; ++c) {
                for (int r = 0; r < o.rows; ++r) {
                    const auto lines =
                        captionLines(o.roughness.at(c, o.columns), o.luminosity.at(r, o.rows));
                    for (std::size_t i = 0; i < widest.size(); ++i) {
                        // Length in characters stands in for width here; the real width is
                        // measured afterwards in bandFor.
                        if (lines[i].size() > widest[i].size()) {
                            widest[i] = lines[i];
                        }
                    }
                }
            }
            const Band band =
                bandFor(widest, static_cast<int>(cellWidth_), static_cast<int>(cellHeight_ / 3));
            labelBand_ = band.height;
            captionScale_ = band.scale;
        }
        // The diameter is 0.84 of the smaller side, which leaves a gap between neighbours. A cell
        // of 200 by 225 pixels without labels gives a radius of 84.
        radius_ = 0.42 * std::min(cellWidth_, cellHeight_ - labelBand_);
    }

    // The surface seen by the sample at image point (sx, sy) of pixel (px, py).
    bool hit(int px, int py, double sx, double sy, Hit& out, Vec3& background) const override {
        // Set before any test, so the caller has a background colour on every path that returns
        // false.
        background = o_.backdrop ? o_.backdrop(sx, sy) : o_.background;
        out.colour = o_.color;
        if (o_.layout == Layout::Cloth) {
            return hitCloth(sx, sy, out);
        }
        // The cell comes from the pixel's centre, not from the sample, so all samples of a pixel
        // belong to one cell. The minimum guards the last column against rounding up to `columns`.
        const int column = std::min(o_.columns - 1, static_cast<int>((px + 0.5) / cellWidth_));
        const double rowPosition = (py + 0.5 - headerBand_) / cellHeight_;
        if (rowPosition < 0.0) {
            return false;
        }
        const int row = std::min(o_.rows - 1, static_cast<int>(rowPosition));
        const double cx = (column + 0.5) * cellWidth_;
        // The sphere is centred in the part of the cell above its label band.
        const double cy = headerBand_ + row * cellHeight_ + (cellHeight_ - labelBand_) * 0.5;
        const double x = (sx - cx) / radius_;
        // Image rows grow downwards while the sphere's y grows upwards, hence the reversed
        // subtraction.
        const double y = (cy - sy) / radius_;
        const double rr = x * x + y * y;
        // Written as a negation so that a not-a-number, such as 0/0 from a zero radius, also
        // counts as a miss.
        if (!(rr <= 1.0)) {
            return false;
        }
        // The near side of the unit sphere, seen from the eye at -z.
        const double z = -std::sqrt(1.0 - rr);
        out.position = Vec3{x, y, z};
        out.normal = Vec3{x, y, z};
        out.roughness = o_.roughness.at(column, o_.columns);
        out.luminosity = o_.luminosity.at(row, o_.rows);
        return true;
    }

    // Draws the header and every cell's values.
    bool uniformBackground() const override { return !o_.backdrop; }

    void drawLabels(Picture& picture) const override {
        if (!o_.labels) {
            return;
        }
        const Vec3 bg = o_.background;
        // Luminance of the flat background picks dark or light ink. The default background comes
        // to about 0.16, so its labels are drawn at 225.
        const bool light = 0.2126 * bg.x + 0.7152 * bg.y + 0.0722 * bg.z > 0.5;
        const uint8_t ink[3] = {static_cast<uint8_t>(light ? 30 : 225),
                                static_cast<uint8_t>(light ? 30 : 225),
                                static_cast<uint8_t>(light ? 30 : 225)};
        if (headerBand_ > 0) {
            const int x = (o_.width - textWidth(header_, headerScale_)) / 2;
            drawText(picture.rgb.data(), picture.width, picture.height, x, 4 * headerScale_,
                     header_, headerScale_, ink);
        }
        if (o_.layout == Layout::Cloth) {
            if (captionBand_ > 0) {
                drawLines(picture, captionLines(o_.roughness.first, o_.luminosity.first), 0,
                          o_.height - captionBand_, o_.width, captionScale_, ink);
            }
            return;
        }
        if (labelBand_ == 0) {
            return;
        }
        for (int c = 0; c < o_.columns; ++c) {
            for (int r = 0; r < o_.rows; ++r) {
                const int left = static_cast<int>(c * cellWidth_);
                const int top = static_cast<int>(headerBand_ + (r + 1) * cellHeight_) - labelBand_;
                drawLines(
                    picture,
                    captionLines(o_.roughness.at(c, o_.columns), o_.luminosity.at(r, o_.rows)),
                    left, top, static_cast<int>(cellWidth_), captionScale_, ink);
            }
        }
    }

  private:
    // Used both for measuring the bands and for drawing, so the reserved space matches the text.
    static std::vector<std::string> captionLines(double roughness, double luminosity) {
        return {"ROUGH " + formatValue(roughness), "LUM " + formatValue(luminosity),
                "DEPTH " + formatDepth(luminosity)};
    }

    struct Band {
        int height; // pixels
        int scale;  // pixels per dot of the font
    };

    // A label band that fits `lines` into `width` at the largest scale up to 2 whose height is
    // at most `maxHeight`; of height 0 (no labels) when even scale 1 does not fit.
    static Band bandFor(const std::vector<std::string>& lines, int width, int maxHeight) {
        // Tries the larger scale first. Each line takes its text height plus one gap of `scale`
        // pixels, with two more gaps for the margins; drawLines must keep to the same spacing. A
        // cell 200 pixels wide accepts text up to 180.
        for (int scale = 2; scale >= 1; --scale) {
            int widest = 0;
            for (const auto& line : lines) {
                widest = std::max(widest, textWidth(line, scale));
            }
            const int height =
                static_cast<int>(lines.size()) * (textHeight(scale) + scale) + 2 * scale;
            if (widest <= width * 9 / 10 && height <= maxHeight) {
                return Band{height, scale};
            }
        }
        return Band{0, 0};
    }

    // Centres each line on its own within `width`.
    void drawLines(Picture& picture, const std::vector<std::string>& lines, int left, int top,
                   int width, int scale, const uint8_t ink[3]) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int x = left + (width - textWidth(lines[i], scale)) / 2;
            const int y = top + scale + static_cast<int>(i) * (textHeight(scale) + scale);
            drawText(picture.rgb.data(), picture.width, picture.height, x, y, lines[i], scale, ink);
        }
    }

    // A sheet leaning back (its top farther from the eye) with folds that hang down it.
    bool hitCloth(double sx, double sy, Hit& out) const {
        if (sx < clothLeft_ || sx > clothRight_ || sy < clothTop_ || sy > clothBottom_) {
            return false;
        }
        const double x = (sx - o_.width * 0.5) / clothScale_;
        const double y = ((o_.height - captionBand_) * 0.5 - sy) / clothScale_;
        // Folds deepen towards the bottom: the amplitude is 0.05 at y = 1 and 0.09 at y = -1.
        const double amplitude = 0.07 - 0.02 * y;
        const double phi = 6.0 * x + 1.3 * std::sin(1.9 * y);
        const double psi = 11.0 * x - 3.0 * y + 0.7;
        const double z = 0.5 * y + amplitude * std::sin(phi) + 0.03 * std::sin(psi);
        // Exact partial derivatives of z, which must change together with it: 0.33 is 0.03 * 11,
        // 0.09 is 0.03 * 3, and the -0.02 term comes from the amplitude's own dependence on y.
        const double dzdx = amplitude * 6.0 * std::cos(phi) + 0.33 * std::cos(psi);
        const double dzdy = 0.5 - 0.02 * std::sin(phi) +
                            amplitude * std::cos(phi) * (1.3 * 1.9 * std::cos(1.9 * y)) -
                            0.09 * std::cos(psi);
        out.position = Vec3{x, y, z};
        out.normal = Vec3{dzdx, dzdy, -1.0}; // facing the eye; the module normalises it
        out.roughness = o_.roughness.first;
        out.luminosity = o_.luminosity.first;
        return true;
    }

    // Held by reference, so the options must outlive this object and stay unchanged after the
    // layout is computed.
    const Options& o_;
    double cellWidth_ = 1.0;
    double cellHeight_ = 1.0;
    double radius_ = 1.0;
    // Band heights are in pixels, and 0 means that the band is not drawn.
    int headerBand_ = 0;
    int headerScale_ = 0;
    std::string header_;
    int labelBand_ = 0;
    int captionBand_ = 0;
    int captionScale_ = 0;
    double clothScale_ = 1.0;
    double clothTop_ = 0.0;
    double clothBottom_ = 0.0;
    double clothLeft_ = 0.0;
    double clothRight_ = 0.0;
};

// Mirrors the 32 bits of k by swapping ever smaller groups, then reads them as a binary fraction
// in [0, 1). So 1, 2 and 3 give 0.5, 0.25 and 0.75, and successive values keep filling the largest
// gaps.
double radicalInverse2(uint32_t k) {
    k = (k << 16) | (k >> 16);
    k = ((k & 0x00FF00FFu) << 8) | ((k & 0xFF00FF00u) >> 8);
    k = ((k & 0x0F0F0F0Fu) << 4) | ((k & 0xF0F0F0F0u) >> 4);
    k = ((k & 0x33333333u) << 2) | ((k & 0xCCCCCCCCu) >> 2);
    k = ((k & 0x55555555u) << 1) | ((k & 0xAAAAAAAAu) >> 1);
    return static_cast<double>(k) * 0x1.0p-32;
}

// A display value in [0, 1]; not-a-number shows as 0.
double displayed(double value) {
    if (!(value > 0.0)) {
        return 0.0;
    }
    return value < 1.0 ? value : 1.0;
}

uint8_t toByte(double value) {
    // Adding a half rounds to nearest: 0.5 gives 128, and 1.0 gives 255.5, which truncates to 255
    // and so still fits the byte.
    return static_cast<uint8_t>(displayed(value) * 255.0 + 0.5);
}

// What the workers of one render call have in common. It lives on that call's stack, so every
// worker must be joined before the call returns.
struct Shared {
    Shared(const Options& o, const Surface& g, const ShaderHandlerTable& t,
           const std::atomic<int>& s, Picture& p)
        : options(o), geometry(g), table(t), stop(s), picture(p) {}

    const Options& options;
    const Surface& geometry;
    const ShaderHandlerTable& table;
    const std::atomic<int>& stop;
    Picture& picture;
    // The next row to hand out. It can pass the height, since each worker that runs out of rows
    // has taken one number too many.
    std::atomic<int> nextRow{0};
    // Rows fully shaded, as opposed to merely handed out; progress and the stopped result rely on
    // this difference.
    std::atomic<int> rowsDone{0};
    std::mutex mutex;
    std::condition_variable finished;
    // Guarded by `mutex`, unlike the atomic counters.
    int workersLeft = 0;
};

// Shades pixel (px, py) with `instance` into `pixel`, and into `linear` (red, green, blue and
// coverage) unless it is null; returns the evaluate calls made.
uint64_t shadePixel(const Options& o, const Surface& geometry, const ShaderHandlerTable& table,
                    ShaderInstanceHandle* instance, int px, int py, uint8_t* pixel,
                    float* linear = nullptr) {
    double sum[3] = {0.0, 0.0, 0.0};
    // Unclamped shader output of the hits alone, for the float picture; `sum` holds clamped hits
    // and the background, for the bytes.
    double raw[3] = {0.0, 0.0, 0.0};
    int hits = 0;
    // The samples go to the surface a group at a time, so that a ray caster can trace them
    // together; they are shaded one by one in their order.
    for (int first = 0; first < o.samples; first += Surface::kGroup) {
        const int count = std::min(Surface::kGroup, o.samples - first);
        double sx[Surface::kGroup];
        double sy[Surface::kGroup];
        for (int i = 0; i < count; ++i) {
            double u = 0.0;
            double v = 0.0;
            sampleOffset(px, py, first + i, o.samples, u, v);
            sx[i] = px + u;
            sy[i] = py + v;
        }
        Hit group[Surface::kGroup];
        Vec3 seen[Surface::kGroup];
        bool found[Surface::kGroup];
        geometry.hits(px, py, count, sx, sy, group, seen, found);
        for (int i = 0; i < count; ++i) {
            if (!found[i]) {
                // A miss adds nothing to `raw`, so the linear colour is already weighted by
                // coverage. With 4 of 16 samples hitting a surface of value 1.0, both colour and
                // coverage are 0.25.
                sum[0] += seen[i].x;
                sum[1] += seen[i].y;
                sum[2] += seen[i].z;
                continue;
            }
            const Hit& hit = group[i];
            ShadingSample sample =
                hostsim::makeSample({hit.position, hit.normal, hit.colour, hit.luminosity,
                                     o.diffuse, o.specular, hit.roughness});
            table.evaluate(instance, &sample);
            ++hits;
            // Clamping each sample before averaging stops one bright sample from dominating an
            // edge or highlight: a value of 8 among fifteen black samples gives 1/16, not 0.5.
            sum[0] += displayed(sample.color.x);
            sum[1] += displayed(sample.color.y);
            sum[2] += displayed(sample.color.z);
            raw[0] += sample.color.x;
            raw[1] += sample.color.y;
            raw[2] += sample.color.z;
        }
    }
    if (hits == 0 && geometry.uniformBackground()) {
        // Exactly the background, whatever the rounding of the sum would give.
        pixel[0] = toByte(displayValue(displayed(o.background.x), o.display));
        pixel[1] = toByte(displayValue(displayed(o.background.y), o.display));
        pixel[2] = toByte(displayValue(displayed(o.background.z), o.display));
    } else {
        pixel[0] = toByte(displayValue(sum[0] / o.samples, o.display));
        pixel[1] = toByte(displayValue(sum[1] / o.samples, o.display));
        pixel[2] = toByte(displayValue(sum[2] / o.samples, o.display));
    }
    if (linear != nullptr) {
        // Neither clamped nor passed through the display settings, so values above 1 survive.
        linear[0] = static_cast<float>(raw[0] / o.samples);
        linear[1] = static_cast<float>(raw[1] / o.samples);
        linear[2] = static_cast<float>(raw[2] / o.samples);
        linear[3] = static_cast<float>(static_cast<double>(hits) / o.samples);
    }
    return static_cast<uint64_t>(hits);
}

std::size_t pixelIndex(const Picture& picture, int px, int py) {
    // Widened before multiplying, so that a large picture does not overflow int.
    return static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.width) +
           static_cast<std::size_t>(px);
}

uint8_t* pixelAt(Picture& picture, int px, int py) {
    return picture.rgb.data() + pixelIndex(picture, px, py) * 3u;
}

// Shades row `py` of the picture with `instance`; returns the evaluate calls made.
uint64_t shadeRow(const Options& o, const Surface& geometry, const ShaderHandlerTable& table,
                  ShaderInstanceHandle* instance, Picture& picture, int py) {
    uint64_t shaded = 0;
    for (int px = 0; px < o.width; ++px) {
        // `linear` is empty unless startPicture was asked for a float image; it has four floats
        // per pixel.
        float* linear = picture.linear.empty()
                            ? nullptr
                            : picture.linear.data() + pixelIndex(picture, px, py) * 4u;
        shaded +=
            shadePixel(o, geometry, table, instance, px, py, pixelAt(picture, px, py), linear);
    }
    return shaded;
}

// Rows are claimed one at a time, so a worker with cheap rows simply takes more of them. The stop
// flag is read between rows, which means a row once begun is always finished. Relaxed ordering is
// enough because each row has one writer and the results are read after the join.
uint64_t renderRows(Shared& shared, ShaderInstanceHandle* instance) {
    uint64_t shaded = 0;
    while (shared.stop.load(std::memory_order_relaxed) == 0) {
        const int py = shared.nextRow.fetch_add(1, std::memory_order_relaxed);
        if (py >= shared.options.height) {
            break;
        }
        shaded +=
            shadeRow(shared.options, shared.geometry, shared.table, instance, shared.picture, py);
        shared.rowsDone.fetch_add(1, std::memory_order_relaxed);
    }
    return shaded;
}

// Zeroing leaves rows that are never reached black, and clearing `linear` drops float data from an
// earlier use of the same picture.
void startPicture(const Options& options, Picture& picture) {
    picture.width = options.width;
    picture.height = options.height;
    const std::size_t pixels =
        static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height);
    picture.rgb.assign(pixels * 3, 0);
    if (options.floatImage) {
        picture.linear.assign(pixels * 4, 0.0f);
    } else {
        picture.linear.clear();
    }
}

} // namespace

// Spreads n samples evenly over the pixel and shifts the whole pattern by a per-pixel amount, so
// neighbours do not share a visible pattern. The result depends on the arguments alone, hence not
// on which thread runs it. For n = 4 and k = 1 the unshifted point is (0.375, 0.5).
void sampleOffset(int px, int py, int k, int n, double& u, double& v) {
    if (n == 1) {
        u = 0.5;
        v = 0.5;
        return;
    }
    // The row fills the upper 32 bits and the column the lower, so no two pixels feed the same
    // number to the hash.
    const uint64_t seed = tools::splitmix64(
        (static_cast<uint64_t>(static_cast<uint32_t>(py)) << 32) | static_cast<uint32_t>(px));
    u = (k + 0.5) / n + tools::unitFromBits(seed);
    v = radicalInverse2(static_cast<uint32_t>(k)) + tools::unitFromBits(tools::splitmix64(seed));
    // Wraps back into the pixel: 0.375 shifted by 0.7 is 1.075, which becomes 0.075.
    u -= std::floor(u);
    v -= std::floor(v);
}

RenderStats render(const Options& options, const ShaderHandlerTable& table,
                   const std::vector<ShaderInstanceHandle*>& instances,
                   const std::atomic<int>& stop, Picture& picture,
                   const std::function<void(double)>& progress) {
    // Outlives the workers that refer to it, because the call below joins them before returning.
    const Geometry geometry(options);
    return render(options, geometry, table, instances, stop, picture, progress);
}

// Starts one thread per instance, so no instance is entered by two threads of this call, provided
// the list holds no duplicates. With an empty list nothing is shaded and the result reports
// stopped for any positive height.
RenderStats render(const Options& options, const Surface& geometry, const ShaderHandlerTable& table,
                   const std::vector<ShaderInstanceHandle*>& instances,
                   const std::atomic<int>& stop, Picture& picture,
                   const std::function<void(double)>& progress) {
    startPicture(options, picture);

    Shared shared(options, geometry, table, stop, picture);
    shared.workersLeft = static_cast<int>(instances.size());
    // Each worker writes only its own slot, and the slots are summed after the joins, so no lock
    // is needed.
    std::vector<uint64_t> shaded(instances.size(), 0);
    std::vector<std::thread> workers;
    workers.reserve(instances.size());

    const auto start = std::chrono::steady_clock::now();
    // Each worker shades under the scene active on the calling thread.
    const hostsim::Scene* scene = hostsim::activeScene();
    for (std::size_t i = 0; i < instances.size(); ++i) {
        workers.emplace_back([&shared, &shaded, &instances, i, scene] {
            const hostsim::ActiveScene active(scene);
            shaded[i] = renderRows(shared, instances[i]);
            const std::lock_guard<std::mutex> lock(shared.mutex);
            if (--shared.workersLeft == 0) {
                shared.finished.notify_all();
            }
        });
    }
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        while (shared.workersLeft > 0) {
            // Wakes at least every 100 ms to report progress, and earlier when the last worker
            // signals. The loop tests the count again, so a spurious wake does no harm.
            shared.finished.wait_for(lock, std::chrono::milliseconds(100));
            if (progress && shared.workersLeft > 0) {
                // The lock is released during the callback, so a slow one does not hold up workers
                // that are finishing. It runs on the calling thread.
                lock.unlock();
                progress(static_cast<double>(shared.rowsDone.load()) / options.height);
                lock.lock();
            }
        }
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const auto end = std::chrono::steady_clock::now();

    RenderStats stats;
    for (const uint64_t count : shaded) {
        stats.samplesShaded += count;
    }
    stats.seconds = std::chrono::duration<double>(end - start).count();
    // Judged by finished rows rather than by the flag, so a stop raised after the last row still
    // counts as a complete picture and gets its labels.
    stats.stopped = shared.rowsDone.load() < options.height;
    if (!stats.stopped) {
        geometry.drawLabels(picture);
    }
    return stats;
}

// Members are initialised in the order declared, so `options` must stay ahead of `geometry`, which
// is built from it. The table, instance and picture are not owned and must outlive the renderer.
struct RowRenderer::State {
    State(const Options& o, const ShaderHandlerTable& t, ShaderInstanceHandle* i, Picture& p)
        : options(o), geometry(options), table(t), instance(i), picture(p) {}

    const Options options; // a copy: the geometry refers to it
    const Geometry geometry;
    const ShaderHandlerTable& table;
    ShaderInstanceHandle* instance;
    Picture& picture;
};

RowRenderer::RowRenderer(const Options& options, const ShaderHandlerTable& table,
                         ShaderInstanceHandle* instance, Picture& picture)
    : state_(std::make_unique<State>(options, table, instance, picture)) {
    startPicture(state_->options, picture);
}

RowRenderer::~RowRenderer() = default;

// Clips the range to the picture: first = -5 with count = 10 shades rows 0 to 4. Slices may come
// in any order, as each row is independent.
uint64_t RowRenderer::renderRows(int first, int count) {
    const State& s = *state_;
    const int end = std::min(s.options.height, first + std::max(0, count));
    uint64_t shaded = 0;
    for (int py = std::max(0, first); py < end; ++py) {
        shaded += shadeRow(s.options, s.geometry, s.table, s.instance, s.picture, py);
    }
    return shaded;
}

// A quick coarse pass that shades one pixel per block and fills the block with its colour. A block
// belongs to the slice containing its top row and is filled even past the slice's end: with block
// 8, rows 4 to 11 draw just the block at 8, down to row 15. Consecutive slices therefore draw each
// block once.
uint64_t RowRenderer::renderBlocks(int first, int count, int block) {
    const State& s = *state_;
    // A block size below 1 would break the remainder test and keep the column loop from advancing.
    block = std::max(1, block);
    const int end = std::min(s.options.height, first + std::max(0, count));
    uint64_t shaded = 0;
    for (int top = std::max(0, first); top < end; ++top) {
        if (top % block != 0) {
            continue;
        }
        const int bottom = std::min(s.options.height, top + block);
        // The centre is capped for blocks cut off by the edge: at height 900 with block 16, the
        // last one starts at 896 and samples row 899 instead of 904.
        const int cy = std::min(s.options.height - 1, top + block / 2);
        for (int left = 0; left < s.options.width; left += block) {
            const int right = std::min(s.options.width, left + block);
            const int cx = std::min(s.options.width - 1, left + block / 2);
            uint8_t colour[3];
            // No float target is passed, so coarse blocks leave `linear` as it was.
            shaded += shadePixel(s.options, s.geometry, s.table, s.instance, cx, cy, colour);
            for (int px = left; px < right; ++px) {
                std::copy(colour, colour + 3, pixelAt(s.picture, px, top));
            }
        }
        // The block's other rows are copies of its top row.
        const std::size_t rowBytes = static_cast<std::size_t>(s.options.width) * 3u;
        for (int py = top + 1; py < bottom; ++py) {
            std::copy(pixelAt(s.picture, 0, top), pixelAt(s.picture, 0, top) + rowBytes,
                      pixelAt(s.picture, 0, py));
        }
    }
    return shaded;
}

// Call it after the last rows or blocks, since shading any of them again would paint over the
// labels.
void RowRenderer::finish() {
    state_->geometry.drawLabels(state_->picture);
}

} // namespace preview
