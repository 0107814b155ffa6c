// The look-dev camera: a pinhole on a sphere round the mesh, looking at its centre. Its frame
// is the one samples are handed to the shader in: +z the viewing direction (the shader's view
// axis), x to the right and y up in the picture, the eye at the origin.
#pragma once

#include "host/vec3.h"

namespace render {

// Where the camera stands, relative to what it looks at.
struct CameraPlacement {
    double azimuth = 30.0;   // degrees round the world's y axis; 0 looks along +z, 90 along -x
    double elevation = 20.0; // degrees above the horizontal
    double distance = 0.0;   // from the centre, in units of the bounding sphere's radius; 0: framed
    double fieldOfView = 40.0; // degrees, across the shorter side of the picture
};

class Camera {
  public:
    // Looks at the centre of the box from `low` to `high` from `placement`, in a picture of
    // `width` x `height` pixels; when the placement's distance is 0, from as near as lets the
    // whole box fit the picture with a small margin.
    Camera(const CameraPlacement& placement, const Vec3& low, const Vec3& high, int width,
           int height);

    // The picture's rectangle, in pixels, outside which no ray meets the box; false when the
    // eye is inside the box or the box reaches behind the eye.
    bool boxInPicture(const Vec3& low, const Vec3& high, double& left, double& top, double& right,
                      double& bottom) const;

    // World point or direction into the camera frame, and back.
    Vec3 pointToCamera(const Vec3& p) const;
    Vec3 directionToCamera(const Vec3& d) const;
    Vec3 directionToWorld(const Vec3& d) const;

    // The camera-frame direction (not of unit length) through image point (sx, sy), in pixels
    // from the top left corner.
    Vec3 rayDirection(double sx, double sy) const;

    const Vec3& eye() const { return eye_; }

  private:
    Vec3 eye_;
    Vec3 right_;
    Vec3 up_;
    Vec3 forward_;
    double halfWidth_;  // pixels
    double halfHeight_; // pixels
    double focal_;      // pixels from the eye to the picture plane
};

} // namespace render
