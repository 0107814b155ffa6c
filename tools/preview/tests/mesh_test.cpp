// The preview tool on meshes, run as a user runs it: mesh files it writes itself or finds in
// Debian's Assimp test models, shaded through the built module file with shadows cast by
// Embree, written as EXR and read back with OpenImageIO, and compared with the oracle.
#include "tools/preview/tests/preview_fixture.h"

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "checking/steps.h"
#include "render/mesh.h"
#include "render/ray_caster.h"

namespace {

using namespace preview_test;

const fs::path kModels = "/usr/share/assimp/models";

// A linear float image: red, green, blue and alpha per pixel.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    const float* at(int x, int y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x)) *
                                 4;
    }
};

bool readExr(const fs::path& path, FloatImage& image) {
    auto in = OIIO::ImageInput::open(path.string());
    if (!in || in->spec().nchannels != 4) {
        return false;
    }
    image.width = in->spec().width;
    image.height = in->spec().height;
    image.rgba.resize(static_cast<std::size_t>(image.width) *
                      static_cast<std::size_t>(image.height) * 4);
    return in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, image.rgba.data()) && in->close();
}

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", v);
    return text;
}

// A quad in the plane z = `z` from (x0, y0) to (x1, y1), facing -z (towards a camera at
// azimuth 0, which looks along +z), as OBJ lines that number its vertices from `base`.
std::string quadFacingMinusZ(double x0, double y0, double x1, double y1, double z, int base) {
    std::string obj;
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        obj += "v " + number(x) + " " + number(y) + " " + number(z) + "\n";
    }
    const std::string a = std::to_string(base);
    const std::string b = std::to_string(base + 1);
    const std::string c = std::to_string(base + 2);
    const std::string d = std::to_string(base + 3);
    // Clockwise seen from -z, so counter-clockwise seen from +z: the normal below says -z.
    obj += "vn 0 0 -1\n";
    const std::string n = "//" + std::to_string((base + 3) / 4);
    obj += "f " + a + n + " " + d + n + " " + c + n + "\n";
    obj += "f " + a + n + " " + c + n + " " + b + n + "\n";
    return obj;
}

class MeshTest : public PreviewTest {
  protected:
    fs::path write(const std::string& name, const std::string& text) const {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
        return file(name);
    }

    // Runs the tool to an EXR and reads it back.
    FloatImage renderExr(const std::vector<std::string>& args,
                         const std::string& name = "out.exr") const {
        std::vector<std::string> all = args;
        all.push_back("--output=" + file(name).string());
        const ToolRun result = run(all);
        FloatImage image;
        EXPECT_EQ(result.status, 0) << result.command << "\n" << result.err;
        EXPECT_TRUE(readExr(file(name), image)) << result.command;
        return image;
    }

    static std::string describe(const std::vector<std::string>& args) {
        std::string text;
        for (const auto& arg : args) {
            text += " " + arg;
        }
        return text;
    }
};

// The colour the shader gives a sample whose unit normal is (0, 0, -1) in the camera frame,
// lit by one light arriving along `direction` (camera frame) with colour 1, or by none.
Vec3 oracleColour(const Vec3& colour, double luminosity, double roughness,
                  const std::vector<testsupport::LightSample>& lights) {
    const testsupport::SampleInput in{
        {0.0, 0.0, 5.0}, {0.0, 0.0, -1.0}, colour, luminosity, 1.0, 1.0, roughness};
    return testsupport::steps(in, lights).color;
}

bool sameColour(const float* pixel, const Vec3& c) {
    return pixel[0] == static_cast<float>(c.x) && pixel[1] == static_cast<float>(c.y) &&
           pixel[2] == static_cast<float>(c.z);
}

std::string show(const float* pixel) {
    return number(static_cast<double>(pixel[0])) + "," + number(static_cast<double>(pixel[1])) +
           "," + number(static_cast<double>(pixel[2])) + " alpha " +
           number(static_cast<double>(pixel[3]));
}

TEST_F(MeshTest, QuadFacingTheCameraGivesTheOraclesColourInEveryHitPixel) {
    const fs::path quad = write("quad.obj", quadFacingMinusZ(-1.0, -0.75, 1.0, 0.75, 0.0, 1));
    // World directions whose length is exactly 5, so that the tool's unit vector is each
    // component divided by 5; at azimuth 0 the camera frame has x reversed.
    const struct {
        std::string light;
        Vec3 inCamera;
        std::string colour;
        Vec3 colourValue;
        double roughness;
        double luminosity;
    } cases[] = {
        {"3,0,4", {-3.0 / 5.0, 0.0, 4.0 / 5.0}, "0.85,0.52,0.32", {0.85, 0.52, 0.32}, 0.3, 0.9},
        {"0,3,4", {0.0, 3.0 / 5.0, 4.0 / 5.0}, "0.2,0.4,0.9", {0.2, 0.4, 0.9}, 0.05, 0.99},
        {"-4,0,3", {4.0 / 5.0, 0.0, 3.0 / 5.0}, "1,1,1", {1.0, 1.0, 1.0}, 0.85, 0.95},
        {"0,-4,3", {0.0, -4.0 / 5.0, 3.0 / 5.0}, "0.5,0.5,0.5", {0.5, 0.5, 0.5}, 2.0, 0.5},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args = {"--mesh",       quad.string(),
                                               "--camera",     "0,0",
                                               "--size",       "40x30",
                                               "--samples",    "1",
                                               "--light",      "distant:" + c.light,
                                               "--colour",     c.colour,
                                               "--roughness",  number(c.roughness),
                                               "--luminosity", number(c.luminosity)};
        const FloatImage image = renderExr(args);
        const Vec3 expected =
            oracleColour(c.colourValue, c.luminosity, c.roughness, {{c.inCamera, {1.0, 1.0, 1.0}}});
        int hit = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const float* p = image.at(x, y);
                if (p[3] == 0.0f) {
                    EXPECT_TRUE(p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f)
                        << describe(args) << " at " << x << "," << y << ": " << show(p);
                    continue;
                }
                ++hit;
                EXPECT_EQ(p[3], 1.0f) << describe(args) << " at " << x << "," << y;
                EXPECT_TRUE(sameColour(p, expected))
                    << describe(args) << " at " << x << "," << y << ": " << show(p)
                    << ", the oracle says " << number(expected.x) << "," << number(expected.y)
                    << "," << number(expected.z);
            }
        }
        // The framed quad fills much of the picture.
        EXPECT_GT(hit, image.width * image.height / 4) << describe(args);
    }
}

// A quad facing the camera and a smaller one in front of it, between it and a light that
// arrives from the camera's side.
class ShadowTest : public MeshTest {
  protected:
    fs::path scene() const {
        return write("blocked.obj", quadFacingMinusZ(-1.0, -0.75, 1.0, 0.75, 0.0, 1) +
                                        quadFacingMinusZ(-0.9, -0.3, -0.3, 0.3, -0.6, 5));
    }
    std::vector<std::string> args(const std::string& light, const std::string& shadows) const {
        return {"--mesh", scene().string(), "--camera", "0,0",       "--size", "48x36", "--samples",
                "1",      "--light",        light,      "--shadows", shadows};
    }
};

TEST_F(ShadowTest, ShadowedPixelsAreExactlyTheUnlitColour) {
    const FloatImage unlit = renderExr(args("none", "on"), "unlit.exr");
    const float* dark = unlit.at(unlit.width / 2, unlit.height / 2);
    ASSERT_EQ(dark[3], 1.0f);
    for (const std::string light : {"distant:3,0,4", "distant:3,1,4:1,0.9,0.8:2"}) {
        const FloatImage lit = renderExr(args(light, "off"), "lit.exr");
        const float* bright = lit.at(lit.width / 2, lit.height / 2);
        ASSERT_NE(show(bright), show(dark)) << light;
        for (const std::string shadows : {"on", "off"}) {
            const auto a = args(light, shadows);
            const FloatImage image = renderExr(a);
            int shadowed = 0;
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    const float* p = image.at(x, y);
                    if (p[3] == 0.0f) {
                        continue;
                    }
                    // Every surface here faces the camera, so a pixel is lit or in shadow.
                    const bool isLit = show(p) == show(bright);
                    const bool isDark = show(p) == show(dark);
                    EXPECT_TRUE(isLit || isDark)
                        << describe(a) << " at " << x << "," << y << ": " << show(p);
                    shadowed += isDark ? 1 : 0;
                }
            }
            if (shadows == "on") {
                EXPECT_GT(shadowed, image.width * image.height / 50) << describe(a);
            } else {
                EXPECT_EQ(shadowed, 0) << describe(a);
            }
        }
    }
}

TEST_F(ShadowTest, SpotLightsLightTheirConeAlone) {
    // A spot 2 units in front of the back quad's middle (world z = -2), pointing at it; at
    // that distance the quad's corners lie about 37 degrees off the axis.
    const FloatImage unlit = renderExr(args("none", "off"), "unlit.exr");
    // The back quad's top right corner as the picture shows it: the first covered pixel along
    // the diagonal from the picture's corner.
    int kx = unlit.width - 1;
    int ky = 0;
    while (unlit.at(kx, ky)[3] == 0.0f && kx > unlit.width / 2) {
        --kx;
        ++ky;
    }
    const struct {
        std::string light;
        bool cornerLit;
    } cases[] = {
        {"spot:0.5,0,-2:0,0,1:1,1,1:1:none:10:0", false},
        {"spot:0.5,0,-2:0,0,1:1,1,1:1:none:10:5", false},
        {"spot:0.5,0,-2:0,0,1:1,1,1:4:inverse-square:15:2", false},
        {"spot:0.5,0,-2:0,0,1:1,1,1:1:none:60:0", true},
        {"point:0.5,0,-2:1,1,1:1:inverse-square", true},
    };
    for (const auto& c : cases) {
        const auto a = args(c.light, "off");
        const FloatImage image = renderExr(a);
        // At azimuth 0 the camera frame has x reversed: world x = 0.5 sits left of the middle.
        const int cx = image.width / 2 - image.width / 8;
        const int cy = image.height / 2;
        const float* centre = image.at(cx, cy);
        const float* corner = image.at(kx, ky);
        ASSERT_EQ(corner[3], 1.0f) << describe(a);
        EXPECT_NE(show(centre), show(unlit.at(cx, cy))) << describe(a) << ": the axis is unlit";
        EXPECT_EQ(show(corner) != show(unlit.at(kx, ky)), c.cornerLit)
            << describe(a) << ": corner " << show(corner);
    }
}

// A floor facing the camera with a low ridge across it, lit by a light that grazes the floor
// from the ridge's side. The shader queries each light from its point lifted off the surface
// by 0.001 x the layer depth, (1 - luminosity) x 100.
class LiftTest : public MeshTest {
  protected:
    // The ridge spans x from 0 to 0.1 and rises `height` towards the camera.
    fs::path scene(double height) const {
        const double z = -height;
        std::string obj = quadFacingMinusZ(-1.0, -0.75, 1.0, 0.75, 0.0, 1);
        obj += quadFacingMinusZ(0.0, -0.75, 0.1, 0.75, z, 5);
        // Its two walls, facing -x and +x.
        for (const double x : {0.0, 0.1}) {
            obj += "v " + number(x) + " -0.75 0\nv " + number(x) + " 0.75 0\nv " + number(x) +
                   " 0.75 " + number(z) + "\nv " + number(x) + " -0.75 " + number(z) + "\n";
        }
        obj += "f 9 10 11\nf 9 11 12\nf 13 15 14\nf 13 16 15\n";
        return write("ridge.obj", obj);
    }
};

TEST_F(LiftTest, GrazingLightClearsALowRidgeFromTheLiftedPointOnly) {
    // Travelling along +x and a little into the floor: from -x, past the ridge, nearly
    // parallel to the floor (a slope of 1 in 20).
    const Vec3 travel{20.0, 0.0, 1.0};
    const double length = std::sqrt(401.0);
    const Vec3 towardsLight{-travel.x / length, -travel.y / length, -travel.z / length};
    const struct {
        double luminosity;
        double ridge;      // its height
        bool lightsBehind; // the floor just past the ridge is lit from the lifted point
    } cases[] = {
        {0.9, 0.004, true},   // lifted by 0.01
        {0.99, 0.0004, true}, // lifted by 0.001
        {0.9, 0.03, false},   // a ridge higher than the lift shadows the floor behind it
        {0.99, 0.006, false},
    };
    for (const auto& c : cases) {
        const fs::path mesh = scene(c.ridge);
        const double lift = 0.001 * ((1.0 - c.luminosity) * 100.0);
        // The floor a little past the ridge, unlifted and lifted towards the camera (-z).
        const Vec3 floor{0.1 + 0.5 * (c.ridge / 0.05), 0.0, 0.0};
        const Vec3 lifted{floor.x, floor.y, -lift};

        // The unlifted point would be in the surface's own shadow in every case.
        auto loaded = render::loadMesh(mesh.string());
        ASSERT_TRUE(std::holds_alternative<render::Mesh>(loaded)) << std::get<std::string>(loaded);
        const auto& m = std::get<render::Mesh>(loaded);
        std::string error;
        const auto caster = render::RayCaster::build(m.positions, m.indices, error);
        ASSERT_NE(caster, nullptr) << error;
        const double inf = std::numeric_limits<double>::infinity();
        EXPECT_TRUE(caster->occluded(floor, towardsLight, inf))
            << "ridge " << c.ridge << ": the floor at x = " << floor.x << " unlifted";
        EXPECT_EQ(caster->occluded(lifted, towardsLight, inf), !c.lightsBehind)
            << "ridge " << c.ridge << ", lifted by " << lift;

        // The tool, which queries from the lifted point, agrees.
        const std::vector<std::string> args = {
            "--mesh",  mesh.string(),    "--camera",     "0,0,0,30",
            "--size",  "96x72",          "--samples",    "1",
            "--light", "distant:20,0,1", "--luminosity", number(c.luminosity)};
        const FloatImage image = renderExr(args);
        const FloatImage unlit =
            renderExr({"--mesh", mesh.string(), "--camera", "0,0,0,30", "--size", "96x72",
                       "--samples", "1", "--light", "none", "--luminosity", number(c.luminosity)},
                      "unlit.exr");
        const Vec3 lit = oracleColour({0.85, 0.52, 0.32}, c.luminosity, 0.3,
                                      {{{-travel.x / length, 0.0, travel.z / length}, {1, 1, 1}}});
        int dark = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const float* p = image.at(x, y);
                if (p[3] == 0.0f) {
                    continue;
                }
                if (show(p) == show(unlit.at(x, y))) {
                    ++dark;
                } else {
                    EXPECT_TRUE(sameColour(p, lit))
                        << describe(args) << " at " << x << "," << y << ": " << show(p);
                }
            }
        }
        if (c.lightsBehind) {
            EXPECT_EQ(dark, 0) << describe(args);
        } else {
            EXPECT_GT(dark, 0) << describe(args);
        }
    }
}

TEST_F(MeshTest, RealFilesOfEveryFormatRender) {
    const struct {
        std::string path;
        std::string triangles; // as the summary prints them
    } cases[] = {
        {"OBJ/WusonOBJ.obj", "3,732"},
        {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", "121,496"},
        {"glTF2/BoxTextured-glTF/BoxTextured.gltf", "12"},
        {"PLY/Wuson.ply", "3,732"},
        {"STL/Spider_binary.stl", ""},
        {"FBX/box.fbx", "12"},
        {"Collada/duck.dae", ""},
    };
    for (const auto& c : cases) {
        const fs::path path = kModels / c.path;
        if (!fs::exists(path)) {
            GTEST_SKIP() << "the Debian package assimp-testmodels is not installed";
        }
        const std::vector<std::string> args = {"--mesh",    path.string(), "--size",   "64x48",
                                               "--samples", "1",           "--colour", "from-file"};
        const FloatImage image = renderExr(args);
        int covered = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                covered += image.at(x, y)[3] > 0.0f ? 1 : 0;
            }
        }
        EXPECT_GT(covered, image.width * image.height / 20) << describe(args);
        const std::string out = slurp(file("stdout"));
        EXPECT_NE(out.find("  mesh        " + c.triangles), std::string::npos)
            << describe(args) << "\n"
            << out;
    }
}

TEST_F(MeshTest, ImageDoesNotDependOnTheThreadCount) {
    const fs::path engine = kModels / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    if (!fs::exists(engine)) {
        GTEST_SKIP() << "the Debian package assimp-testmodels is not installed";
    }
    for (const std::string& extra : {std::string("studio"), std::string("")}) {
        std::vector<std::string> args = {"--mesh", engine.string(), "--size",
                                         "96x64",  "--samples",     "3"};
        if (!extra.empty()) {
            args.insert(args.end(), {"--environment", extra, "--environment-lights", "16"});
        }
        std::vector<std::string> one = args;
        one.insert(one.end(), {"-j", "1"});
        std::vector<std::string> many = args;
        many.insert(many.end(), {"-j", "7"});
        const FloatImage a = renderExr(one, "one.exr");
        const FloatImage b = renderExr(many, "many.exr");
        EXPECT_TRUE(a.rgba == b.rgba) << describe(args);
        const Image pa = render(one, "one.png");
        const Image pb = render(many, "many.png");
        EXPECT_TRUE(pa.rgb == pb.rgb) << describe(args);
    }
}

TEST_F(MeshTest, BadFilesGetOneLineNamingThemAndStatusOne) {
    const std::string quad = quadFacingMinusZ(-1.0, -1.0, 1.0, 1.0, 0.0, 1);
    fs::create_directory(file("folder.obj"));
    write("empty.glb", "");
    write("truncated.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 ");
    write("corrupt.glb", std::string("glTF\x02\0\0\0\xff\xff\xff\x7f", 12) + "garbage");
    write("corrupt.fbx", "Kaydara FBX Binary  \0\x1a\0" + std::string(40, '\xee'));
    write("corrupt.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 99999999\n"
                         "property float x\nend_header\n\x01\x02");
    write("points.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\np 1 2 3\n");
    write("lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n");
    write("nan.obj", "v 0 0 0\nv nan 0 0\nv 1 1 0\nf 1 2 3\n");
    write("huge.obj", "v 0 0 0\nv 1e999 0 0\nv 1 1 0\nf 1 2 3\n");
    write("points.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                        "property float y\nproperty float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n");
    write("scene.xyz", quad);
    // A mesh that no node places: a glTF with its buffer inline and no nodes.
    write("unplaced.gltf",
          R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[]}],"scene":0,
              "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
          R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
              "bufferViews":[{"buffer":0,"byteLength":36}],
              "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",
                            "min":[0,0,0],"max":[1,1,0]}],
              "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})");
    const struct {
        fs::path path;
        std::string says; // what follows "PATH: "
    } cases[] = {
        {file("missing.obj"), "No such file or directory"},
        {file("folder.obj"), "not a regular file"},
        {file("empty.glb"), "the file is empty"},
        {file("truncated.obj"), ""},
        {file("corrupt.glb"), "truncated, damaged or not a mesh file"},
        {file("corrupt.fbx"), "truncated, damaged or not a mesh file"},
        {file("corrupt.ply"), ""},
        {file("points.obj"), "no triangles"},
        {file("lines.obj"), "no triangles"},
        {file("points.ply"), "no triangles"},
        {file("nan.obj"), ""},
        {file("huge.obj"), ""},
        {file("unplaced.gltf"), "no triangles"},
        {file("scene.xyz"), "not a mesh format read here"},
        {kModels / "invalid/empty.obj", "the file is empty"},
        {kModels / "OBJ/point_cloud.obj", "no triangles"},
        {kModels / "OBJ/testline.obj", "no triangles"},
        {kModels / "3DS/fels.3ds", "not a mesh format read here"},
        {kModels / "glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", "vertex"},
        {kModels / "glTF2/MissingBin/BoxTextured.gltf", "truncated, damaged or not a mesh file"},
        {kModels / "glTF2/RecursiveNodes/RecursiveNodes.gltf",
         "truncated, damaged or not a mesh file"},
        {kModels / "glTF2/TestNoRootNode/SceneWithoutNodes.gltf", "no triangles"},
        {kModels / "glTF2/wrongTypes/badArray.gltf", "truncated, damaged or not a mesh file"},
    };
    for (const auto& c : cases) {
        if (c.path.string().rfind(kModels.string(), 0) == 0 && !fs::exists(c.path)) {
            continue; // without assimp-testmodels
        }
        const std::vector<std::string> args = {"--mesh", c.path.string(), "--size",
                                               "16x16",  "--output",      file("out.png").string()};
        const ToolRun result = run(args);
        EXPECT_EQ(result.status, 1) << result.command << "\n" << result.err;
        const std::string start = "korvanthisel-preview: --mesh: " + c.path.string() + ": ";
        EXPECT_EQ(result.err.rfind(start + c.says, 0), 0u) << result.command << "\n" << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
            << result.command << "\n"
            << result.err;
        EXPECT_FALSE(fs::exists(file("out.png"))) << result.command;
    }
}

TEST_F(MeshTest, BadEnvironmentsGetOneLineNamingThemAndStatusOne) {
    const fs::path quad = write("quad.obj", quadFacingMinusZ(-1.0, -1.0, 1.0, 1.0, 0.0, 1));
    write("broken.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 64 +X 128\n\x02\x02");
    {
        // A map of no light at all.
        auto out = OIIO::ImageOutput::create(file("black.exr").string());
        ASSERT_TRUE(out);
        const OIIO::ImageSpec header(8, 4, 3, OIIO::TypeDesc::FLOAT);
        ASSERT_TRUE(out->open(file("black.exr").string(), header));
        const std::vector<float> black(8 * 4 * 3, 0.0f);
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, black.data()));
        ASSERT_TRUE(out->close());
    }
    for (const std::string name : {"missing.hdr", "broken.hdr", "black.exr"}) {
        for (const bool withMesh : {true, false}) {
            std::vector<std::string> args = {"--environment", file(name).string(),
                                             "--size",        "16x16",
                                             "--output",      file("out.png").string()};
            if (withMesh) {
                args.insert(args.end(), {"--mesh", quad.string()});
            }
            const ToolRun result = run(args);
            EXPECT_EQ(result.status, 1) << result.command << "\n" << result.err;
            EXPECT_EQ(result.err.rfind("korvanthisel-preview: --environment: ", 0), 0u)
                << result.command << "\n"
                << result.err;
            EXPECT_NE(result.err.find(file(name).string()), std::string::npos)
                << result.command << "\n"
                << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
                << result.command << "\n"
                << result.err;
            EXPECT_FALSE(fs::exists(file("out.png"))) << result.command;
        }
    }
}

} // namespace
