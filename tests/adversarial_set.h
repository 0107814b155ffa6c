// The large random and adversarial sample set that the module is compared on, with the literal
// steps and with itself in other floating-point states: half the samples realistic, a quarter
// wild, a quarter built from axes, with 0 to 40 lights (a third of those off the axes point
// lights), and now and then instance parameters other than the creation ones.
#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "checking/sample_text.h"
#include "hostsim/scene.h"
#include "reference/oracle.h"
#include "sample_draw.h"

namespace testsupport {

// One sample of the set: its fields, the stand-in host's scene that lights it, and the instance
// parameters to shade it with.
struct AdversarialCase {
    testsupport::SampleInput in;
    hostsim::Scene scene;
    double a;
    double b;
};

class AdversarialSet {
  public:
    // `a` and `b` are the instance parameters of most samples (the creation ones).
    AdversarialSet(double a, double b) : a_(a), b_(b) {}

    AdversarialCase next() {
        static const double shares[] = {0.0, 1.0, 0.5, 0.7, -0.5, 2.0, 1e-300, kInf, kNaN, -0.0};
        const int kind = index_++ % 4;
        const bool wild = kind == 1;
        const bool axes = kind == 3;

        AdversarialCase c;
        testsupport::SampleInput& in = c.in;
        in.position = draw_.vec(wild);
        in.normal = axes ? draw_.axis() : wild ? draw_.vec(true) : draw_.unit();
        if (kind == 0 && draw_.chance(4)) {
            const double k = draw_.uniform(0.5, 1.5);
            in.normal = Vec3{in.normal.x * k, in.normal.y * k, in.normal.z * k};
        }
        in.color = wild ? draw_.vec(true)
                        : Vec3{draw_.uniform(0, 1), draw_.uniform(0, 1), draw_.uniform(0, 1)};
        in.luminous = wild && draw_.chance(2) ? draw_.special() : draw_.uniform(0, 1);
        in.diffuse = wild && draw_.chance(3) ? draw_.special() : draw_.uniform(0, 1);
        in.specular = wild && draw_.chance(3) ? draw_.special() : draw_.uniform(0, 1);
        in.roughness = draw_.roughness(wild || axes);

        c.scene.lights.resize(draw_.lightCount());
        for (hostsim::Light& l : c.scene.lights) {
            if (axes && draw_.chance(2)) {
                l.direction =
                    draw_.chance(2) ? Vec3{-in.normal.x, -in.normal.y, -in.normal.z} : draw_.axis();
            } else {
                l.direction = wild && draw_.chance(3) ? draw_.vec(true) : draw_.unit();
            }
            l.colour = wild && draw_.chance(3)
                           ? draw_.vec(true)
                           : Vec3{draw_.uniform(0, 1), draw_.uniform(0, 1), draw_.uniform(0, 1)};
            // A third of the lights off the axes are point lights: a few units from the
            // sample, or anywhere at all in the wild samples; some brighter than their colour.
            if (!axes && pointDraw_.chance(3)) {
                l.kind = hostsim::Light::Kind::Point;
                const Vec3 offset = pointDraw_.vec(wild);
                const double reach = pointDraw_.uniform(0.01, 5.0);
                l.position =
                    Vec3{in.position.x + offset.x * reach, in.position.y + offset.y * reach,
                         in.position.z + offset.z * reach};
                l.intensity = pointDraw_.chance(4) ? pointDraw_.uniform(0.5, 8.0) : 1.0;
            }
        }

        // Now and then other instance parameters, as a copy from another instance would bring.
        const bool otherParameters = draw_.chance(16);
        c.a = otherParameters ? draw_.pick(shares) : a_;
        c.b = otherParameters ? draw_.pick(shares) : b_;
        return c;
    }

  private:
    double a_;
    double b_;
    int index_ = 0;
    Draw draw_{0x6b76'2026'1222u};
    // Which lights are point lights, and where they sit, come from a draw of their own, so
    // that the samples and distant lights stay those of the draw above.
    Draw pointDraw_{0x706f'696e'7473u};
};

// A case as text: the sample, its instance parameters and every light.
inline std::string describe(const AdversarialCase& c) {
    std::ostringstream os;
    os.precision(17);
    os << describe(c.in) << "; a " << c.a << ", b " << c.b << "; lights:";
    for (const hostsim::Light& l : c.scene.lights) {
        if (l.kind == hostsim::Light::Kind::Point) {
            os << " [point at " << l.position << " E " << l.colour << " x " << l.intensity << "]";
        } else {
            os << " [L " << l.direction << " E " << l.colour << "]";
        }
    }
    return os.str();
}

} // namespace testsupport
