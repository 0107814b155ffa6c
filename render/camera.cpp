/*
 * Fixes an orthonormal frame and an eye in the constructor, then uses them to convert between
 * world space, camera space and pixels. The constructor's order matters: framing measures the
 * box's corners along the finished axes and with the focal length, so the distance and the eye
 * come last. The other methods only read that state; boxInPicture divides by depth to reach
 * pixels, and rayDirection runs that mapping backwards.
 */
#include "render/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace render {

namespace {

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double radians(double degrees) {
    return degrees * (std::numbers::pi / 180.0);
}

} // namespace

Camera::Camera(const CameraPlacement& placement, const Vec3& low, const Vec3& high, int width,
               int height)
    : halfWidth_(width * 0.5), halfHeight_(height * 0.5) {
    const double az = radians(placement.azimuth);
    const double el = radians(placement.elevation);
    const double halfAngle = radians(placement.fieldOfView) * 0.5;
    // The angle spans the shorter side: at 640 x 480 and 40 degrees this is 240 / tan(20 degrees),
    // about 659 pixels.
    focal_ = std::min(halfWidth_, halfHeight_) / std::tan(halfAngle);
    const Vec3 centre{(low.x + high.x) * 0.5, (low.y + high.y) * 0.5, (low.z + high.z) * 0.5};
    const Vec3 half{high.x - centre.x, high.y - centre.y, high.z - centre.z};
    const double radius = std::sqrt(dot(half, half));
    // The unit vector from the centre to the eye.
    const Vec3 out{std::sin(az) * std::cos(el), std::sin(el), -std::cos(az) * std::cos(el)};
    forward_ = Vec3{-out.x, -out.y, -out.z};
    // Right is forward x world up; straight up or down, the azimuth decides it instead.
    Vec3 right{-forward_.z, 0.0, forward_.x};
    double length = std::sqrt(dot(right, right));
    // The length is |cos(elevation)|. The fallback is what the general formula tends to as the
    // elevation nears 90 degrees, so the picture does not turn there.
    if (!(length > 1e-9)) {
        right = Vec3{-std::cos(az), 0.0, -std::sin(az)};
        length = 1.0;
    }
    right_ = Vec3{right.x / length, right.y / length, right.z / length};
    up_ = Vec3{right_.y * forward_.z - right_.z * forward_.y,
               right_.z * forward_.x - right_.x * forward_.z,
               right_.x * forward_.y - right_.y * forward_.x};
    double distance = radius * placement.distance;
    if (!(placement.distance > 0.0)) {
        // Near enough that every corner of the box is inside the picture, less a margin of 4 %
        // of its half-sides, and never inside the box's sphere.
        const double tx = 0.96 * halfWidth_ / focal_;
        const double ty = 0.96 * halfHeight_ / focal_;
        distance = radius * 1.01;
        // A corner sits at distance + depth in front of the eye, so |x| / (distance + depth) <= tx
        // gives distance >= |x| / tx - depth. With |x| = 1, tx = 0.5 and depth = -0.3 that is 2.3.
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 c{(corner & 1) != 0 ? half.x : -half.x, (corner & 2) != 0 ? half.y : -half.y,
                         (corner & 4) != 0 ? half.z : -half.z};
            const double depth = dot(c, forward_);
            distance = std::max({distance, std::abs(dot(c, right_)) / tx - depth,
                                 std::abs(dot(c, up_)) / ty - depth});
        }
    }
    eye_ =
        Vec3{centre.x + out.x * distance, centre.y + out.y * distance, centre.z + out.z * distance};
}

bool Camera::boxInPicture(const Vec3& low, const Vec3& high, double& left, double& top,
                          double& right, double& bottom) const {
    left = top = std::numeric_limits<double>::infinity();
    right = bottom = -std::numeric_limits<double>::infinity();
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 c = pointToCamera(Vec3{(corner & 1) != 0 ? high.x : low.x,
                                          (corner & 2) != 0 ? high.y : low.y,
                                          (corner & 4) != 0 ? high.z : low.z});
        // The corners' extremes bound the whole projected box only while all eight lie in front of
        // the eye. On false the outputs are already overwritten and may be infinite.
        if (!(c.z > 0.0)) {
            return false;
        }
        const double sx = halfWidth_ + focal_ * c.x / c.z;
        const double sy = halfHeight_ - focal_ * c.y / c.z;
        left = std::min(left, sx);
        right = std::max(right, sx);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
    }
    return true;
}

Vec3 Camera::pointToCamera(const Vec3& p) const {
    return directionToCamera(Vec3{p.x - eye_.x, p.y - eye_.y, p.z - eye_.z});
}

Vec3 Camera::directionToCamera(const Vec3& d) const {
    return Vec3{dot(d, right_), dot(d, up_), dot(d, forward_)};
}

// The axes are orthonormal, so this transpose undoes directionToCamera.
Vec3 Camera::directionToWorld(const Vec3& d) const {
    return Vec3{right_.x * d.x + up_.x * d.y + forward_.x * d.z,
                right_.y * d.x + up_.y * d.y + forward_.y * d.z,
                right_.z * d.x + up_.z * d.y + forward_.z * d.z};
}

// With z fixed at 1, a multiple t of this direction lies at camera depth t.
Vec3 Camera::rayDirection(double sx, double sy) const {
    return Vec3{(sx - halfWidth_) / focal_, (halfHeight_ - sy) / focal_, 1.0};
}

} // namespace render
