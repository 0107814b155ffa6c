/*
 * Answers the picture's rays and the lights' shadow rays against one mesh held in the camera
 * frame. `create` frames the mesh in world coordinates, the constructor turns it, and only then is
 * the ray structure built over the turned positions. A pixel's ray leaves the origin and ends in
 * `surfaceAt` when it strikes a triangle, or in `backgroundAlong` when it misses. Shadow queries
 * come back through `blockedByMesh`, which gets `shadows_` as its context and keeps a batch of
 * answers per thread.
 */
#include "render/mesh_view.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace render {

namespace {

Vec3 minus(const Vec3& a, const Vec3& b) {
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// `v` of unit length, or false when it has none.
bool normalise(Vec3& v) {
    const double length = std::sqrt(dot(v, v));
    // A zero length would divide by zero, and an infinite one, from squares that overflow, would
    // give a zero vector instead of a unit one. `v` is then left as it was.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return false;
    }
    v = Vec3{v.x / length, v.y / length, v.z / length};
    return true;
}

// The shadow queries of one point: the shader asks for every light of the scene from the same
// lifted point, one after another, so the first query traces the rays to all of them together
// and the rest are answered from what it found.
struct Batch {
    const void* owner = nullptr;
    Vec3 from{};
    std::vector<Vec3> towards;
    std::vector<double> distance;
    // A plain array, since the caster writes its answers through a `bool*`, which a
    // `std::vector<bool>` cannot give.
    std::unique_ptr<bool[]> blocked;
    std::size_t next = 0;
};

// One batch per thread, so rendering threads fill and read theirs without a lock.
thread_local Batch batch;

// The number of lights from which the rays of one point are traced together.
constexpr std::size_t kBatchFrom = 16;

// Exact comparison, with no tolerance: a match means the very same ray, so its stored answer
// holds. A NaN matches nothing.
bool same(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool blockedByMesh(const void* context, const Vec3& from, const Vec3& towardsLight,
                   double distance) {
    const auto& shadows = *static_cast<const MeshView::Shadows*>(context);
    const std::size_t n = shadows.lights.size();
    // With few lights the rays cost less one at a time.
    if (n < kBatchFrom) {
        return shadows.caster->occluded(from, towardsLight, distance);
    }
    Batch& b = batch;
    // A new context or a new point makes the stored answers useless, so all `n` rays are formed
    // and traced again.
    if (b.owner != context || !same(b.from, from)) {
        b.towards.resize(n);
        b.distance.resize(n);
        b.blocked.reset(new bool[n]);
        for (std::size_t i = 0; i < n; ++i) {
            // As the stand-in host's illuminate forms them.
            const hostsim::Light& light = shadows.lights[i];
            Vec3 direction{};
            Vec3 colour{};
            hostsim::lightAt(light, from, direction, colour);
            b.towards[i] = Vec3{-direction.x, -direction.y, -direction.z};
            // A distant light has no position, so its ray has no end. Infinity equals infinity, so
            // the match on distance below still works for it.
            b.distance[i] = std::numeric_limits<double>::infinity();
            if (light.kind != hostsim::Light::Kind::Distant) {
                const Vec3 d = minus(from, light.position);
                b.distance[i] = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            }
        }
        shadows.caster->occluded(from, b.towards.data(), b.distance.data(), static_cast<int>(n),
                                 b.blocked.get());
        b.owner = context;
        b.from = from;
        b.next = 0;
    }
    // The search starts just after the last answer, so queries in the order of the lights match at
    // the first try. After light 19 of 20, `next` is 20 and the remainder brings it back to 0.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (b.next + k) % n;
        if (same(b.towards[i], towardsLight) && b.distance[i] == distance) {
            b.next = i + 1;
            return b.blocked[i];
        }
    }
    // A ray that equals none of the batch, if only by its last bit, is traced alone: slower, but
    // still answered.
    return shadows.caster->occluded(from, towardsLight, distance);
}

} // namespace

// `background` is kept as a bare pointer and not owned, so the map must outlive the view.
MeshView::MeshView(Mesh mesh, const Camera& camera, const preview::Options& options,
                   const EnvironmentMap* background)
    : mesh_(std::move(mesh)), camera_(camera), background_(background),
      backgroundColour_(options.background), colour_(options.color),
      colourFromFile_(options.colourFromFile), roughness_(options.roughness.first),
      luminosity_(options.luminosity.first) {
    // Only positions and normals are turned; `mesh_.bounds` still holds the world-frame box.
    for (Vec3& p : mesh_.positions) {
        p = camera_.pointToCamera(p);
    }
    for (Vec3& n : mesh_.normals) {
        n = camera_.directionToCamera(n);
    }
}

std::unique_ptr<MeshView> MeshView::create(Mesh mesh, const CameraPlacement& placement,
                                           const preview::Options& options,
                                           const EnvironmentMap* background, std::string& error) {
    // Copied before `mesh` is moved from, as both the camera and the picture rectangle need the
    // world-frame box.
    const Bounds b = mesh.bounds;
    const Camera camera(placement, b.low, b.high, options.width, options.height);
    std::unique_ptr<MeshView> view(new MeshView(std::move(mesh), camera, options, background));
    // A pixel's margin round the box's picture, for the rounding of the projection.
    view->bounded_ =
        camera.boxInPicture(b.low, b.high, view->left_, view->top_, view->right_, view->bottom_);
    view->left_ -= 1.0;
    view->top_ -= 1.0;
    view->right_ += 1.0;
    view->bottom_ += 1.0;
    view->caster_ = RayCaster::build(view->mesh_.positions, view->mesh_.indices, error);
    if (view->caster_ == nullptr) {
        return nullptr;
    }
    return view;
}

Vec3 MeshView::backgroundAlong(const Vec3& direction) const {
    // The direction is in the camera frame while the environment is looked up by world direction,
    // so it is turned back first.
    return background_ != nullptr
               ? environmentRadiance(*background_, camera_.directionToWorld(direction))
               : backgroundColour_;
}

bool MeshView::hit(int, int, double sx, double sy, preview::Hit& out, Vec3& background) const {
    const Vec3 direction = camera_.rayDirection(sx, sy);
    RayCaster::Hit h;
    // The rectangle test comes first, so a ray outside it costs no cast. On a miss only
    // `background` is written, and `out` is left alone.
    if (outside(sx, sy) || !caster_->intersect(Vec3{0.0, 0.0, 0.0}, direction, h)) {
        background = backgroundAlong(direction);
        return false;
    }
    surfaceAt(h, direction, out);
    return true;
}

void MeshView::hits(int, int, int count, const double* sx, const double* sy, preview::Hit* hits,
                    Vec3* backgrounds, bool* found) const {
    // The local arrays hold `kGroup` rays, so `count` must not exceed it.
    Vec3 directions[kGroup];
    RayCaster::Hit cast[kGroup];
    int inside = 0;
    for (int i = 0; i < count; ++i) {
        directions[i] = camera_.rayDirection(sx[i], sy[i]);
        inside += outside(sx[i], sy[i]) ? 0 : 1;
    }
    // One ray inside the rectangle is enough to cast the whole group; with none, the caster is not
    // called.
    if (inside > 0) {
        caster_->intersect(Vec3{0.0, 0.0, 0.0}, directions, count, cast, found);
    }
    for (int i = 0; i < count; ++i) {
        // `inside` is tested before `found[i]` because without a cast nothing has written `found`
        // yet. Rays outside the rectangle count as misses whatever the cast said, as in `hit`.
        found[i] = inside > 0 && found[i] && !outside(sx[i], sy[i]);
        if (found[i]) {
            surfaceAt(cast[i], directions[i], hits[i]);
        } else {
            backgrounds[i] = backgroundAlong(directions[i]);
        }
    }
}

void MeshView::surfaceAt(const RayCaster::Hit& h, const Vec3& direction, preview::Hit& out) const {
    const std::uint32_t* corner = &mesh_.indices[3 * static_cast<std::size_t>(h.triangle)];
    const Vec3& p0 = mesh_.positions[corner[0]];
    const Vec3& p1 = mesh_.positions[corner[1]];
    const Vec3& p2 = mesh_.positions[corner[2]];
    // `u` and `v` weigh the second and third corners and `w` the first: u = 0.25 and v = 0.25
    // leave w = 0.5. The same weights blend position and normal.
    const double w = 1.0 - h.u - h.v;
    out.position = Vec3{w * p0.x + h.u * p1.x + h.v * p2.x, w * p0.y + h.u * p1.y + h.v * p2.y,
                        w * p0.z + h.u * p1.z + h.v * p2.z};
    const Vec3& n0 = mesh_.normals[corner[0]];
    const Vec3& n1 = mesh_.normals[corner[1]];
    const Vec3& n2 = mesh_.normals[corner[2]];
    Vec3 normal{w * n0.x + h.u * n1.x + h.v * n2.x, w * n0.y + h.u * n1.y + h.v * n2.y,
                w * n0.z + h.u * n1.z + h.v * n2.z};
    Vec3 geometric = cross(minus(p1, p0), minus(p2, p0));
    // Blended normals can cancel out, so the face's own normal stands in. A triangle without area
    // has none either and gets a fixed one, so that the shader still receives a unit vector.
    if (!normalise(normal)) {
        normal = geometric;
        if (!normalise(normal)) {
            normal = Vec3{0.0, 0.0, -1.0};
        }
    }
    // Both sides of a surface are shaded: seen from behind (its face, turned the way its
    // normals point, facing away), it shows its normal reversed.
    if (dot(geometric, normal) < 0.0) {
        geometric = Vec3{-geometric.x, -geometric.y, -geometric.z};
    }
    // The face decides, not the blended normal, which near an outline can lean away from the eye
    // while the face is still seen. With face and normal at (0,0,1) and a ray along (0,0,1), the
    // dot product is 1 and the normal becomes (0,0,-1).
    if (dot(geometric, direction) > 0.0) {
        normal = Vec3{-normal.x, -normal.y, -normal.z};
    }
    out.normal = normal;
    out.colour = colourFromFile_ ? mesh_.colours[mesh_.materials[h.triangle]] : colour_;
    out.roughness = roughness_;
    out.luminosity = luminosity_;
}

hostsim::Light MeshView::toCamera(const hostsim::Light& light) const {
    hostsim::Light turned = light;
    // Direction and position are both turned whatever the light's kind; the other fields keep
    // their values.
    turned.direction = camera_.directionToCamera(light.direction);
    turned.position = camera_.pointToCamera(light.position);
    return turned;
}

hostsim::ShadowQuery MeshView::shadowQuery(const std::vector<hostsim::Light>& lights) {
    // The query points into this view, so the view must outlive it. This overwrites the lights
    // that an earlier query reads, so it must not run while other threads still use one.
    shadows_ = Shadows{caster_.get(), lights};
    return hostsim::ShadowQuery{blockedByMesh, &shadows_};
}

} // namespace render
