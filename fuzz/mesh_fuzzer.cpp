// Fuzz target for the mesh loader: the first byte of each input picks the format (one of the
// extensions it reads), the rest is the file. The loader must answer every input with a mesh
// that holds what it promises or with a one-line message; anything else aborts, which
// libFuzzer reports, as it reports a crash, a leak or a hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "render/mesh.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "mesh fuzzer: %s\n", what);
    std::abort();
}

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void check(const render::Mesh& mesh) {
    if (mesh.indices.empty() || mesh.indices.size() % 3 != 0) {
        fail("a mesh without whole triangles");
    }
    if (mesh.normals.size() != mesh.positions.size()) {
        fail("a normal count unlike the vertex count");
    }
    if (mesh.materials.size() != mesh.triangleCount()) {
        fail("a material count unlike the triangle count");
    }
    for (const std::uint32_t i : mesh.indices) {
        if (i >= mesh.positions.size()) {
            fail("an index past the vertices");
        }
    }
    for (const std::uint32_t m : mesh.materials) {
        if (m >= mesh.colours.size()) {
            fail("a material past the colours");
        }
    }
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        if (!finite(mesh.positions[v]) || !finite(mesh.normals[v])) {
            fail("a vertex or normal that is not finite");
        }
    }
    for (const Vec3& c : mesh.colours) {
        if (!(c.x >= 0.0 && c.x <= 1.0 && c.y >= 0.0 && c.y <= 1.0 && c.z >= 0.0 && c.z <= 1.0)) {
            fail("a colour outside [0, 1]");
        }
    }
    if (!finite(mesh.bounds.low) || !finite(mesh.bounds.high)) {
        fail("bounds that are not finite");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const auto& extensions = render::meshExtensions();
    const std::string& extension = extensions[data[0] % extensions.size()];
    const auto result = render::loadMeshFromMemory(data + 1, size - 1, extension, "input");
    if (const auto* message = std::get_if<std::string>(&result)) {
        if (message->empty() || message->find('\n') != std::string::npos ||
            message->rfind("input: ", 0) != 0) {
            fail("a message that is not one line naming the file");
        }
        return 0;
    }
    check(std::get<render::Mesh>(result));
    return 0;
}
