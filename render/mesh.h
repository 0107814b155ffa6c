// Triangle meshes read from the files artists exchange (OBJ, glTF and GLB, FBX, Collada, PLY,
// STL) through Assimp, native builds only. Every mesh of the file is taken, placed by its
// nodes' transforms (once for every node that references it), as triangles in the file's
// world frame, y up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/vec3.h"

namespace render {

struct Bounds {
    Vec3 low;
    Vec3 high;
};

struct Mesh {
    std::vector<Vec3> positions;        // per vertex, world frame
    std::vector<Vec3> normals;          // per vertex, unit: the file's, or smooth ones made from it
    std::vector<std::uint32_t> indices; // three vertices per triangle, counter-clockwise
    std::vector<std::uint32_t> materials; // per triangle, an index into `colours`
    std::vector<Vec3> colours;            // per material, its diffuse colour, held to [0, 1]
    Bounds bounds;

    std::size_t triangleCount() const { return indices.size() / 3; }
};

// The file extensions loadMesh reads, lower case with the dot, in a fixed order.
const std::vector<std::string>& meshExtensions();

// Reads the mesh file at `path`. On failure, one line naming the file and what is wrong with
// it: missing, not a regular file, unreadable, empty, of a format not read here, truncated or
// damaged, without triangles (a point cloud, lines, or meshes no node references), or with a
// vertex that is not finite.
std::variant<Mesh, std::string> loadMesh(const std::string& path);

// The same for a file's bytes already in memory; `extension` (as in meshExtensions) tells the
// format and `name` is what the message calls the file.
std::variant<Mesh, std::string> loadMeshFromMemory(const void* data, std::size_t size,
                                                   const std::string& extension,
                                                   const std::string& name);

} // namespace render
