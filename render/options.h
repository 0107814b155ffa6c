// What the preview renders and how: the picture's layout, surface, lights, sampling and
// display. Plain values, filled in by the command line or by the explorer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/vec3.h"
#include "hostsim/scene.h"
#include "render/camera.h"
#include "render/display.h"
#include "render/option_values.h"

namespace preview {

enum class Layout { Swatches, Sphere, Cloth };

struct Options {
    int width = 1000;
    int height = 900;
    Layout layout = Layout::Swatches;
    int columns = 5;
    int rows = 4;
    Vec3 color{0.85, 0.52, 0.32};
    double diffuse = 1.0;
    double specular = 1.0;
    Spread roughness{0.05, 0.85};
    Spread luminosity{0.9, 0.99};
    std::vector<hostsim::Light> lights;
    Vec3 background{0.16, 0.16, 0.18};
    int samples = 16;
    std::string output = "korvanthisel-preview.png";
    int threads = 0; // 0: one per core
    std::string module;
    bool labels = true;
    Display display; // exposure and view, applied to each pixel and the background
    // What the background shows at picture point (x, y), in pixels from the top left corner,
    // when set; otherwise `background`, flat. Called for every sample that misses the surface.
    std::function<Vec3(double x, double y)> backdrop;
    bool floatImage = false; // also a linear float picture with coverage, for an EXR file
    // A mesh file shown instead of the layout, lit by `lights` given in its world frame (y up).
    std::string mesh;            // empty: the layout
    bool colourFromFile = false; // each material's diffuse colour instead of `color`
    render::CameraPlacement camera;
    bool shadows = true; // meshes cast shadows
    // An environment: a map file or a built-in name; empty for none. It adds
    // `environmentLights` distant lights, and rays that miss the mesh see it when
    // `environmentBackground`.
    std::string environment;
    int environmentLights = 64;
    bool environmentBackground = false;
    bool cameraLights = false; // `lights` are in the camera frame even for a mesh
};

// The key, fill and rim lights used when no --light is given.
std::vector<hostsim::Light> defaultLights();

} // namespace preview
