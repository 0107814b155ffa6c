// A mesh as the camera sees it, native builds only: the mesh turned into the camera frame
// (render/camera.h), Embree's structure over it, and what a ray that misses sees. It answers
// the pixel loop's rays and the stand-in host's shadow queries, both in the camera frame, as a
// ray-tracing host hands samples to the shader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostsim/scene.h"
#include "render/camera.h"
#include "render/environment.h"
#include "render/mesh.h"
#include "render/options.h"
#include "render/ray_caster.h"
#include "render/renderer.h"

namespace render {

class MeshView : public preview::Surface {
  public:
    // Frames `mesh` (world frame) with `placement` for a picture of the options' size and
    // builds the structure. Shaded with the options' roughness and luminosity, and their
    // colour or, with `colourFromFile`, each triangle's material colour. Rays that miss see
    // `background` along their direction when it is given, else the options' background
    // colour. Null with a one-line reason in `error` when the structure cannot be built.
    static std::unique_ptr<MeshView> create(Mesh mesh, const CameraPlacement& placement,
                                            const preview::Options& options,
                                            const EnvironmentMap* background, std::string& error);

    bool hit(int px, int py, double sx, double sy, preview::Hit& hit,
             Vec3& background) const override;
    void hits(int px, int py, int count, const double* sx, const double* sy, preview::Hit* hits,
              Vec3* backgrounds, bool* found) const override;
    bool uniformBackground() const override { return background_ == nullptr; }

    // A world-frame light as the camera frame has it.
    hostsim::Light toCamera(const hostsim::Light& light) const;

    // The shadow query that asks this view's structure, for a scene whose lights (camera
    // frame) are `lights`; it stays valid until the next call.
    struct Shadows {
        const RayCaster* caster = nullptr;
        std::vector<hostsim::Light> lights;
    };
    hostsim::ShadowQuery shadowQuery(const std::vector<hostsim::Light>& lights);

    const Camera& camera() const { return camera_; }
    const RayCaster& rayCaster() const { return *caster_; }
    std::size_t triangleCount() const { return mesh_.triangleCount(); }

  private:
    // The sample's surface at the ray caster's hit `h` along `direction`.
    void surfaceAt(const RayCaster::Hit& h, const Vec3& direction, preview::Hit& out) const;
    Vec3 backgroundAlong(const Vec3& direction) const;
    bool outside(double sx, double sy) const {
        return bounded_ && (sx < left_ || sx > right_ || sy < top_ || sy > bottom_);
    }

    MeshView(Mesh mesh, const Camera& camera, const preview::Options& options,
             const EnvironmentMap* background);

    Mesh mesh_; // in the camera frame
    Shadows shadows_;
    Camera camera_;
    std::unique_ptr<RayCaster> caster_;
    const EnvironmentMap* background_;
    Vec3 backgroundColour_;
    // The picture's rectangle that holds the mesh; rays outside it miss without being cast.
    bool bounded_ = false;
    double left_ = 0.0;
    double top_ = 0.0;
    double right_ = 0.0;
    double bottom_ = 0.0;
    Vec3 colour_;
    bool colourFromFile_;
    double roughness_;
    double luminosity_;
};

} // namespace render
