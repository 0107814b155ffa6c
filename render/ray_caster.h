// Ray casting through Embree 3, native builds only: one acceleration structure over a
// triangle mesh, built once and then only queried, from any number of threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/vec3.h"

namespace render {

class RayCaster {
  public:
    struct Hit {
        std::uint32_t triangle = 0;
        double u = 0.0; // barycentric weight of the triangle's second vertex
        double v = 0.0; // and of its third
    };

    // Builds the structure over `positions` and `indices` (three per triangle). Returns null
    // with a one-line reason in `error` when Embree cannot.
    static std::unique_ptr<RayCaster> build(const std::vector<Vec3>& positions,
                                            const std::vector<std::uint32_t>& indices,
                                            std::string& error);
    ~RayCaster();
    RayCaster(const RayCaster&) = delete;
    RayCaster& operator=(const RayCaster&) = delete;

    // The nearest triangle along the ray from `origin` along `direction`, if any.
    bool intersect(const Vec3& origin, const Vec3& direction, Hit& hit) const;

    // The nearest triangles of `count` rays from one `origin` along `directions`, as a stream;
    // `hit[i]` is set where `found[i]` is true.
    void intersect(const Vec3& origin, const Vec3* directions, int count, Hit* hits,
                   bool* found) const;

    // Whether any triangle lies on the ray from `from` along the unit `direction` within
    // `distance` (which may be infinite).
    bool occluded(const Vec3& from, const Vec3& direction, double distance) const;

    // The same for `count` rays from one point, traced together, into `blocked`.
    void occluded(const Vec3& from, const Vec3* directions, const double* distances, int count,
                  bool* blocked) const;

  private:
    struct State;
    explicit RayCaster(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace render
