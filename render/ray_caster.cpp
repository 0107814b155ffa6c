/*
 * Wraps an Embree scene holding one triangle mesh and answers nearest-hit and blocked-or-not
 * queries about it. The build step creates a device, copies the mesh into buffers that Embree owns
 * and commits the scene; a caster is handed out only when no error was recorded on the way.
 * Queries then just read the committed scene, keeping rays and context on their own stack.
 * Coordinates arrive as doubles but are traced as floats, so results carry single precision.
 */
#include "render/ray_caster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <embree3/rtcore.h>

namespace render {

// Owns the Embree handles. The destructor tests each one because a failed build can drop a State
// that has no device or scene yet, and it releases the scene before the device it was made from.
struct RayCaster::State {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    std::string error;

    ~State() {
        if (scene != nullptr) {
            rtcReleaseScene(scene);
        }
        if (device != nullptr) {
            rtcReleaseDevice(device);
        }
    }
};

namespace {

// Keeps the first message only, so a later failure that follows from it does not hide the cause.
void onEmbreeError(void* user, RTCError, const char* message) {
    auto* error = static_cast<std::string*>(user);
    if (error->empty()) {
        *error = message != nullptr ? message : "Embree failed";
    }
}

RTCRay ray(const Vec3& origin, const Vec3& direction, double far) {
    RTCRay r{};
    r.org_x = static_cast<float>(origin.x);
    r.org_y = static_cast<float>(origin.y);
    r.org_z = static_cast<float>(origin.z);
    r.dir_x = static_cast<float>(direction.x);
    r.dir_y = static_cast<float>(direction.y);
    r.dir_z = static_cast<float>(direction.z);
    // Nothing behind the origin counts, but a surface right at it can, so a caller starting on the
    // mesh must offset the origin itself.
    r.tnear = 0.0f;
    r.tfar = std::isinf(far) ? std::numeric_limits<float>::infinity() : static_cast<float>(far);
    r.mask = 0xFFFFFFFFu;
    r.flags = 0;
    r.time = 0.0f;
    return r;
}

RTCRayHit rayHit(const Vec3& origin, const Vec3& direction) {
    RTCRayHit rh{};
    rh.ray = ray(origin, direction, std::numeric_limits<double>::infinity());
    // Embree leaves the ids untouched on a miss, so they must hold the invalid value beforehand
    // for a miss to be recognised.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return rh;
}

} // namespace

RayCaster::RayCaster(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is complete, because destroying the unique_ptr needs its destructor.
RayCaster::~RayCaster() = default;

// The index count must be a multiple of three, since the buffer is sized in whole triangles and
// the copy writes every index. Each index must be below the number of positions.
std::unique_ptr<RayCaster> RayCaster::build(const std::vector<Vec3>& positions,
                                            const std::vector<std::uint32_t>& indices,
                                            std::string& error) {
    auto state = std::make_unique<State>();
    state->device = rtcNewDevice(nullptr);
    if (state->device == nullptr) {
        error = "Embree could not start";
        return nullptr;
    }
    // Registered before the calls that can fail. The pointer stays valid when the caster takes
    // over the state, because only the unique_ptr moves, not the State on the heap.
    rtcSetDeviceErrorFunction(state->device, onEmbreeError, &state->error);
    state->scene = rtcNewScene(state->device);
    rtcSetSceneBuildQuality(state->scene, RTC_BUILD_QUALITY_HIGH);
    RTCGeometry geometry = rtcNewGeometry(state->device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetGeometryBuildQuality(geometry, RTC_BUILD_QUALITY_HIGH);
    auto* vertices = static_cast<float*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                3 * sizeof(float), positions.size()));
    auto* triangles = static_cast<std::uint32_t*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                3 * sizeof(std::uint32_t), indices.size() / 3));
    if (vertices == nullptr || triangles == nullptr) {
        // Not attached to the scene yet, so State's destructor would not free it.
        rtcReleaseGeometry(geometry);
        error = "Embree could not hold the mesh: " + state->error;
        return nullptr;
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        vertices[3 * i] = static_cast<float>(positions[i].x);
        vertices[3 * i + 1] = static_cast<float>(positions[i].y);
        vertices[3 * i + 2] = static_cast<float>(positions[i].z);
    }
    std::copy(indices.begin(), indices.end(), triangles);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(state->scene, geometry);
    // The scene holds its own reference after the attach; this drops the local one.
    rtcReleaseGeometry(geometry);
    rtcCommitScene(state->scene);
    // The commits return nothing, so the text left by the callback is the only sign that they
    // failed.
    if (!state->error.empty()) {
        error = "Embree could not build the mesh's structure: " + state->error;
        return nullptr;
    }
    return std::unique_ptr<RayCaster>(new RayCaster(std::move(state)));
}

// On a miss `hit` keeps whatever it held before.
bool RayCaster::intersect(const Vec3& origin, const Vec3& direction, Hit& hit) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh = rayHit(origin, direction);
    rtcIntersect1(state_->scene, &context, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
        return false;
    }
    hit.triangle = rh.hit.primID;
    hit.u = static_cast<double>(rh.hit.u);
    hit.v = static_cast<double>(rh.hit.v);
    return true;
}

// Works through fixed blocks on the stack, so no call allocates: 150 rays go as 64, 64 and 22.
// Entries of `hits` without a triangle are left unchanged.
void RayCaster::intersect(const Vec3& origin, const Vec3* directions, int count, Hit* hits,
                          bool* found) const {
    constexpr int kBlock = 64;
    RTCRayHit block[kBlock];
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    // A hint that the rays are alike, which suits rays sharing one origin; it affects speed, not
    // which triangle is hit.
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    for (int first = 0; first < count; first += kBlock) {
        const int n = std::min(kBlock, count - first);
        for (int i = 0; i < n; ++i) {
            block[i] = rayHit(origin, directions[first + i]);
        }
        rtcIntersect1M(state_->scene, &context, block, static_cast<unsigned>(n), sizeof(RTCRayHit));
        for (int i = 0; i < n; ++i) {
            found[first + i] = block[i].hit.geomID != RTC_INVALID_GEOMETRY_ID;
            if (found[first + i]) {
                hits[first + i] = Hit{block[i].hit.primID, static_cast<double>(block[i].hit.u),
                                      static_cast<double>(block[i].hit.v)};
            }
        }
    }
}

// Stops at any triangle instead of seeking the nearest, which is cheaper than intersect. The
// distance must not be negative, because a negative tfar is what reads as blocked.
bool RayCaster::occluded(const Vec3& from, const Vec3& direction, double distance) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay r = ray(from, direction, distance);
    rtcOccluded1(state_->scene, &context, &r);
    return r.tfar < 0.0f; // Embree marks an occluded ray with tfar = -inf
}

} // namespace render

namespace render {

// Uses the same blocks as the stream of nearest hits, but each ray has its own reach, taken from
// `distances`.
void RayCaster::occluded(const Vec3& from, const Vec3* directions, const double* distances,
                         int count, bool* blocked) const {
    constexpr int kBlock = 64;
    RTCRay block[kBlock];
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (int first = 0; first < count; first += kBlock) {
        const int n = std::min(kBlock, count - first);
        for (int i = 0; i < n; ++i) {
            block[i] = ray(from, directions[first + i], distances[first + i]);
        }
        rtcOccluded1M(state_->scene, &context, block, static_cast<unsigned>(n), sizeof(RTCRay));
        for (int i = 0; i < n; ++i) {
            blocked[first + i] = block[i].tfar < 0.0f;
        }
    }
}

} // namespace render
