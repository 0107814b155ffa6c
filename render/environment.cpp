#include "render/environment.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <queue>

#include "render/environment_grid.h"
#include "render/portable_trig.h"

namespace render {

namespace {

constexpr double pi = 3.14159265358979323846;

bool mapIsUsable(const EnvironmentMap& map) {
    return map.width > 0 && map.height > 0 &&
           map.rgb.size() / 3 / static_cast<std::size_t>(map.width) ==
               static_cast<std::size_t>(map.height) &&
           map.rgb.size() ==
               static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height) * 3;
}

// The radiance of the texel whose red is at `texel`, or black when any channel is negative,
// infinite or not a number.
Vec3 radianceAt(const float* texel) {
    const auto r = static_cast<double>(texel[0]);
    const auto g = static_cast<double>(texel[1]);
    const auto b = static_cast<double>(texel[2]);
    constexpr auto largest = static_cast<double>(std::numeric_limits<float>::max());
    // Written so that not-a-number fails every comparison.
    if (!(r >= 0.0 && r <= largest && g >= 0.0 && g <= largest && b >= 0.0 && b <= largest)) {
        return Vec3{0.0, 0.0, 0.0};
    }
    return Vec3{r, g, b};
}

// Where row v's first texel starts in the map's values.
const float* rowOf(const EnvironmentMap& map, int v) {
    return map.rgb.data() + static_cast<std::size_t>(v) * static_cast<std::size_t>(map.width) * 3;
}

Vec3 texelRadiance(const EnvironmentMap& map, int u, int v) {
    return radianceAt(rowOf(map, v) + static_cast<std::size_t>(u) * 3);
}

bool isLit(const Vec3& radiance) {
    return radiance.x > 0.0 || radiance.y > 0.0 || radiance.z > 0.0;
}

double luminance(const Vec3& c) {
    return 0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z;
}

// A rectangle of texels [u0, u1) x [v0, v1), its energy (the sum of luminance times solid
// angle over its texels) and the order it was made in, which breaks ties between equal
// energies.
struct Region {
    int u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    double energy = 0.0;
    long serial = 0;

    bool splittable() const { return u1 - u0 > 1 || v1 - v0 > 1; }
};

struct MoreEnergyFirst {
    bool operator()(const Region& a, const Region& b) const {
        if (a.energy != b.energy) {
            return a.energy < b.energy;
        }
        return a.serial > b.serial;
    }
};

class MedianCut {
  public:
    explicit MedianCut(const EnvironmentMap& map) : map_(map), grid_(map.width, map.height) {}

    // Shrinks `r` to the bounding rectangle of its lit texels and sums its energy; false when
    // it holds none.
    bool tighten(Region& r) const {
        int u0 = r.u1, u1 = r.u0, v0 = r.v1, v1 = r.v0;
        double energy = 0.0;
        for (int v = r.v0; v < r.v1; ++v) {
            const float* row = rowOf(map_, v);
            for (int u = r.u0; u < r.u1; ++u) {
                const Vec3 c = radianceAt(row + static_cast<std::size_t>(u) * 3);
                if (!isLit(c)) {
                    continue;
                }
                u0 = std::min(u0, u);
                u1 = std::max(u1, u + 1);
                v0 = std::min(v0, v);
                v1 = std::max(v1, v + 1);
                energy += luminance(c) * solidAngle(v);
            }
        }
        if (u0 >= u1) {
            return false;
        }
        r = Region{u0, u1, v0, v1, energy, r.serial};
        return true;
    }

    // Splits a tight region across its longer side (in angle on the sphere) where the
    // energies of the two parts come nearest to equal. Both parts hold a lit texel, since the
    // region's first and last columns and rows do.
    std::pair<Region, Region> split(const Region& r) const {
        double widest = 0.0;
        for (int v = r.v0; v < r.v1; ++v) {
            widest = std::max(widest, grid_.rowSin[static_cast<std::size_t>(v)]);
        }
        const double angularWidth = (r.u1 - r.u0) * (2.0 * pi / map_.width) * widest;
        const double angularHeight = (r.v1 - r.v0) * (pi / map_.height);
        const bool acrossColumns =
            r.v1 - r.v0 == 1 || (r.u1 - r.u0 > 1 && angularWidth >= angularHeight);

        // One pass over the region: each slice's energy (a column's when cutting across
        // columns, else a row's) and the extent of its lit texels across it.
        const int lo = acrossColumns ? r.u0 : r.v0;
        const int hi = acrossColumns ? r.u1 : r.v1;
        std::vector<Slice> slices(static_cast<std::size_t>(hi - lo));
        for (int v = r.v0; v < r.v1; ++v) {
            const float* row = rowOf(map_, v);
            const double omega = solidAngle(v);
            for (int u = r.u0; u < r.u1; ++u) {
                const Vec3 c = radianceAt(row + static_cast<std::size_t>(u) * 3);
                if (!isLit(c)) {
                    continue;
                }
                Slice& slice = slices[static_cast<std::size_t>((acrossColumns ? u : v) - lo)];
                slice.energy += luminance(c) * omega;
                const int across = acrossColumns ? v : u;
                slice.first = std::min(slice.first, across);
                slice.last = std::max(slice.last, across);
            }
        }
        double total = 0.0;
        for (const Slice& slice : slices) {
            total += slice.energy;
        }
        int cut = lo + 1;
        double best = -1.0;
        double before = 0.0;
        for (int k = lo + 1; k < hi; ++k) {
            before += slices[static_cast<std::size_t>(k - 1 - lo)].energy;
            const double imbalance = std::fabs(2.0 * before - total);
            if (best < 0.0 || imbalance < best) {
                best = imbalance;
                cut = k;
            }
        }
        return {part(r, acrossColumns, lo, slices, lo, cut),
                part(r, acrossColumns, lo, slices, cut, hi)};
    }

    // The light standing for a region: its colour, and its direction from the energy-weighted
    // mean of its texels' directions. Where that mean has next to no length (a region that
    // surrounds the scene evenly), the region's brightest texel gives the direction.
    EnvironmentLight light(const Region& r) const {
        Vec3 colour{0.0, 0.0, 0.0};
        Vec3 mean{0.0, 0.0, 0.0};
        double energy = 0.0;
        double brightest = -1.0;
        Vec3 brightestDirection{0.0, 1.0, 0.0};
        for (int v = r.v0; v < r.v1; ++v) {
            const double omega = solidAngle(v);
            const float* row = rowOf(map_, v);
            for (int u = r.u0; u < r.u1; ++u) {
                const Vec3 c = radianceAt(row + static_cast<std::size_t>(u) * 3);
                if (!isLit(c)) {
                    continue;
                }
                colour.x += c.x * omega;
                colour.y += c.y * omega;
                colour.z += c.z * omega;
                const double e = luminance(c) * omega;
                const Vec3 d = grid_.direction(u, v);
                mean.x += e * d.x;
                mean.y += e * d.y;
                mean.z += e * d.z;
                energy += e;
                if (e > brightest) {
                    brightest = e;
                    brightestDirection = d;
                }
            }
        }
        const double length = std::sqrt(mean.x * mean.x + mean.y * mean.y + mean.z * mean.z);
        // 2^-20 of the energy: well above the rounding left in a mean that should be zero.
        Vec3 towardsSky = brightestDirection;
        if (length > energy * 0x1p-20) {
            towardsSky = Vec3{mean.x / length, mean.y / length, mean.z / length};
        }
        return EnvironmentLight{Vec3{-towardsSky.x, -towardsSky.y, -towardsSky.z}, colour};
    }

  private:
    // A column or row of a region being split: the energy of its texels and the first and last
    // place of a lit one across it (first > last when none is lit).
    struct Slice {
        double energy = 0.0;
        int first = std::numeric_limits<int>::max();
        int last = -1;
    };

    // The part of `r` made of slices [s0, s1), shrunk to the bounding rectangle of its lit
    // texels.
    static Region part(const Region& r, bool acrossColumns, int lo,
                       const std::vector<Slice>& slices, int s0, int s1) {
        int along0 = s1, along1 = s0;
        int across0 = std::numeric_limits<int>::max(), across1 = -1;
        double energy = 0.0;
        for (int k = s0; k < s1; ++k) {
            const Slice& slice = slices[static_cast<std::size_t>(k - lo)];
            if (slice.first > slice.last) {
                continue;
            }
            along0 = std::min(along0, k);
            along1 = k + 1;
            across0 = std::min(across0, slice.first);
            across1 = std::max(across1, slice.last + 1);
            energy += slice.energy;
        }
        if (acrossColumns) {
            return Region{along0, along1, across0, across1, energy, r.serial};
        }
        return Region{across0, across1, along0, along1, energy, r.serial};
    }

    double solidAngle(int v) const { return grid_.rowSolidAngle[static_cast<std::size_t>(v)]; }

    const EnvironmentMap& map_;
    EnvironmentGrid grid_;
};

} // namespace

std::vector<EnvironmentLight> environmentLights(const EnvironmentMap& map, int count) {
    if (count < 1 || !mapIsUsable(map)) {
        return {};
    }
    const MedianCut cut(map);
    Region whole{0, map.width, 0, map.height, 0.0, 0};
    if (!cut.tighten(whole)) {
        return {};
    }

    // Split the region of most energy until there are `count` regions or only single texels
    // are left to split.
    std::priority_queue<Region, std::vector<Region>, MoreEnergyFirst> open;
    std::vector<Region> done;
    long serial = 0;
    auto place = [&](Region r) {
        r.serial = serial++;
        if (r.splittable()) {
            open.push(r);
        } else {
            done.push_back(r);
        }
    };
    place(whole);
    const auto wanted = static_cast<std::size_t>(count);
    while (!open.empty() && open.size() + done.size() < wanted) {
        const Region r = open.top();
        open.pop();
        const auto [a, b] = cut.split(r);
        place(a);
        place(b);
    }
    while (!open.empty()) {
        done.push_back(open.top());
        open.pop();
    }

    // The brightest first; equal energies in the order their regions were made.
    std::sort(done.begin(), done.end(),
              [](const Region& a, const Region& b) { return MoreEnergyFirst{}(b, a); });
    std::vector<EnvironmentLight> lights;
    lights.reserve(done.size());
    for (const Region& r : done) {
        lights.push_back(cut.light(r));
    }
    return lights;
}

Vec3 environmentRadiance(const EnvironmentMap& map, const Vec3& direction) {
    const Vec3 black{0.0, 0.0, 0.0};
    const double m =
        std::max({std::fabs(direction.x), std::fabs(direction.y), std::fabs(direction.z)});
    if (!mapIsUsable(map) || !(m > 0.0) || std::isinf(m)) {
        return black;
    }
    const double x = direction.x / m;
    const double y = direction.y / m;
    const double z = direction.z / m;
    const double theta = portableAtan2(std::sqrt(x * x + z * z), y);
    const double phi = portableAtan2(x, z);

    // Continuous texel coordinates, 0 at the first texel's centre.
    const double s = (phi + pi) / (2.0 * pi) * map.width - 0.5;
    const double t = std::clamp(theta / pi * map.height - 0.5, 0.0, map.height - 1.0);
    const double su = std::floor(s);
    const double tv = std::floor(t);
    const double fu = s - su;
    const double fv = t - tv;
    const int w = map.width;
    const int u0 = ((static_cast<int>(su) % w) + w) % w;
    const int u1 = (u0 + 1) % w;
    const int v0 = static_cast<int>(tv);
    const int v1 = std::min(v0 + 1, map.height - 1);

    const Vec3 a = texelRadiance(map, u0, v0);
    const Vec3 b = texelRadiance(map, u1, v0);
    const Vec3 c = texelRadiance(map, u0, v1);
    const Vec3 d = texelRadiance(map, u1, v1);
    auto mix = [fu, fv](double p, double q, double r, double s2) {
        const double top = (1.0 - fu) * p + fu * q;
        const double bottom = (1.0 - fu) * r + fu * s2;
        return (1.0 - fv) * top + fv * bottom;
    };
    return Vec3{mix(a.x, b.x, c.x, d.x), mix(a.y, b.y, c.y, d.y), mix(a.z, b.z, c.z, d.z)};
}

} // namespace render
