/*
 * Builds the samples and scenes the benchmarks share, and holds the pointer through which they
 * reach the workload. The generators have fixed seeds, so repeated runs of one build get the same
 * input. setWorkload must come before the first call of workload(), and the object must outlive
 * its users, since only its address is kept.
 */
#include "bench/workload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace bench {

namespace {

Workload* current = nullptr;

Vec3 unitVector(std::mt19937_64& rng) {
    std::normal_distribution<double> gauss;
    for (;;) {
        const Vec3 v{gauss(rng), gauss(rng), gauss(rng)};
        const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A vector this short would lose its direction in the division, so another is drawn.
        if (length > 1e-6) {
            return Vec3{v.x / length, v.y / length, v.z / length};
        }
    }
}

} // namespace

Workload& workload() {
    return *current;
}

void setWorkload(Workload& w) {
    current = &w;
}

std::vector<SampleInput> makeSamples() {
    std::mt19937_64 rng(0x6b76u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<SampleInput> samples(kSamples);
    for (SampleInput& s : samples) {
        s.position = Vec3{unit(rng) * 20 - 10, unit(rng) * 20 - 10, unit(rng) * 20 - 10};
        s.normal = unitVector(rng);
        // About one normal in four gets a length between 0.5 and 1.5, so the input is not all unit
        // vectors.
        if (rng() % 4 == 0) {
            const double k = 0.5 + unit(rng);
            s.normal = Vec3{s.normal.x * k, s.normal.y * k, s.normal.z * k};
        }
        s.color = Vec3{unit(rng), unit(rng), unit(rng)};
        s.luminous = unit(rng);
        s.diffuse = unit(rng);
        s.specular = unit(rng);
        // Turns the range [0, 1) into (0, 1], which keeps zero roughness out.
        s.roughness = 1.0 - unit(rng);
    }
    return samples;
}

hostsim::Scene makeScene(int lights) {
    std::mt19937_64 rng(0x4c49u + static_cast<unsigned>(lights));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    hostsim::Scene scene;
    for (int i = 0; i < lights; ++i) {
        hostsim::Light light;
        light.direction = unitVector(rng);
        light.colour = Vec3{unit(rng), unit(rng), unit(rng)};
        scene.lights.push_back(light);
    }
    return scene;
}

int coreCount() {
    // hardware_concurrency() may give 0 when the count is unknown.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<int> threadCounts() {
    const int all = coreCount();
    std::vector<int> counts;
    // Stopping short of the full count avoids a duplicate: 8 cores give 1, 2, 4, 8 and 6 give 1,
    // 2, 4, 6.
    for (int t = 1; t < all; t *= 2) {
        counts.push_back(t);
    }
    counts.push_back(all);
    return counts;
}

ShaderInstanceHandle* newInstance(const hostsim::ActivatedShader& shader) {
    ShaderInstanceHandle* instance = shader.table.create(nullptr);
    if (instance == nullptr || shader.table.newTime(instance, 0, 0.0) != nullptr) {
        std::fprintf(stderr, "cannot create an instance\n");
        std::exit(1);
    }
    return instance;
}

} // namespace bench
