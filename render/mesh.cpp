/*
 * Turns a mesh file, or its bytes in memory, into one flat triangle mesh in scene space, or into a
 * one-line error that starts with the given name. Cheap checks on extension and size come first,
 * then Assimp imports the data with a fixed set of clean-up steps. A recursive walk of the node
 * tree bakes each node's placement into copies of its meshes and gathers material colours. The
 * bounds are computed last, from the vertices that triangles use, and a result without triangles
 * or extent is refused.
 */
#include "render/mesh.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <sys/stat.h>

namespace render {

namespace {

// Files larger than this are refused before they are read.
constexpr std::uintmax_t kMaxFileBytes = 1u << 30;
// Triangles in all; beyond this a file is refused rather than exhausting memory.
constexpr std::size_t kMaxTriangles = std::size_t{1} << 26;

// The last dot counts only when it comes after the last slash: "a/Part.OBJ" gives ".obj", while
// "models.v2/part" gives an empty string.
std::string lowerExtension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char outside ASCII may hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Written by hand for the error messages, so a format added to meshExtensions() has to be named
// here too.
std::string formatList() {
    return "OBJ, glTF, GLB, FBX, Collada (.dae), PLY or STL";
}

// The first line of Assimp's error text, without trailing spaces.
std::string firstLine(const char* text) {
    std::string line = text != nullptr ? text : "";
    // Without a line break, find gives npos and substr keeps the whole text. The loop after it
    // also removes the '\r' of a Windows line ending.
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.pop_back();
    }
    return line.empty() ? "the file could not be read" : line;
}

bool finite(const aiVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The placement's rows in double.
struct Placement {
    // Columns 0 to 2 hold the linear part and column 3 the translation. The fourth row of a 4 x 4
    // matrix is not kept, so placements are taken as affine.
    double m[3][4];
    explicit Placement(const aiMatrix4x4& a) {
        const float rows[3][4] = {
            {a.a1, a.a2, a.a3, a.a4}, {a.b1, a.b2, a.b3, a.b4}, {a.c1, a.c2, a.c3, a.c4}};
        set(rows);
    }
    explicit Placement(const aiMatrix3x3& a) {
        const float rows[3][4] = {
            {a.a1, a.a2, a.a3, 0.0f}, {a.b1, a.b2, a.b3, 0.0f}, {a.c1, a.c2, a.c3, 0.0f}};
        set(rows);
    }
    void set(const float (&rows)[3][4]) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                m[r][c] = static_cast<double>(rows[r][c]);
            }
        }
    }

    // Pass w = 1 for points and w = 0 for directions, which must ignore the translation. Under a
    // shift by (5, 0, 0), (1, 2, 3) becomes (6, 2, 3) with w = 1 and stays as it is with w = 0.
    Vec3 apply(const aiVector3D& v, double w) const {
        const auto x = static_cast<double>(v.x);
        const auto y = static_cast<double>(v.y);
        const auto z = static_cast<double>(v.z);
        return Vec3{m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3] * w,
                    m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3] * w,
                    m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3] * w};
    }
};

// A normal through the inverse transpose `n` of the placement, made unit; zero when it
// cannot be.
Vec3 transformNormal(const Placement& n, const aiVector3D& v) {
    const Vec3 r = n.apply(v, 0.0);
    const double length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // Written as a negated comparison so that a NaN length is caught as well as zero, as when a
    // singular placement has no usable inverse.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return Vec3{0.0, 0.0, 0.0};
    }
    return Vec3{r.x / length, r.y / length, r.z / length};
}

// Holds the growing mesh and the table of materials already seen across the whole recursion. After
// an error the mesh may be partly filled, so take() is for use only after gather() returned an
// empty string. The scene and the name are held by reference and must outlive the object.
class Gatherer {
  public:
    Gatherer(const aiScene& scene, const std::string& name) : scene_(scene), name_(name) {}

    // Appends every referenced mesh under `node`; returns an error, or an empty string.
    std::string gather(const aiNode& node, const aiMatrix4x4& parent, int depth) {
        // Bounds the recursion so that a very deep tree gives an error instead of exhausting the
        // stack. The root is called with depth 0.
        if (depth > 1000) {
            return name_ + ": the node hierarchy is too deep";
        }
        // Assimp's matrices act on column vectors, so the parent goes on the left: the node's own
        // transform applies first, then those of its ancestors.
        const aiMatrix4x4 placement = parent * node.mTransformation;
        for (unsigned i = 0; i < node.mNumMeshes; ++i) {
            if (node.mMeshes == nullptr || node.mMeshes[i] >= scene_.mNumMeshes) {
                return name_ + ": a node refers to a mesh that does not exist";
            }
            // A mesh that several nodes refer to is added once for each reference, since its
            // vertices are stored already placed.
            if (std::string error = add(*scene_.mMeshes[node.mMeshes[i]], placement);
                !error.empty()) {
                return error;
            }
        }
        for (unsigned i = 0; i < node.mNumChildren; ++i) {
            if (node.mChildren == nullptr || node.mChildren[i] == nullptr) {
                return name_ + ": a node's child is missing";
            }
            if (std::string error = gather(*node.mChildren[i], placement, depth + 1);
                !error.empty()) {
                return error;
            }
        }
        return "";
    }

    Mesh take() { return std::move(mesh_); }

  private:
    std::string add(const aiMesh& source, const aiMatrix4x4& placement) {
        // A mesh without triangles is skipped, not refused, so that the others in the file still
        // load. fromScene reports the case where nothing at all was gathered.
        if ((source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0 ||
            source.mVertices == nullptr || source.mFaces == nullptr) {
            return "";
        }
        const Placement pointPlacement(placement);
        // The inverse transpose keeps normals perpendicular under uneven scaling. With x scaled by
        // 2, the edge (1, -1, 0) becomes (2, -1, 0) and its normal (1, 1, 0) becomes (0.5, 1, 0),
        // whose dot product is still 0.
        const Placement normalPlacement(aiMatrix3x3(placement).Inverse().Transpose());
        // Must be read before this mesh's vertices are appended: it shifts the mesh's own indices
        // into the shared array. If 8 vertices are already there, index 3 becomes 11.
        const auto base = static_cast<std::uint32_t>(mesh_.positions.size());
        if (mesh_.positions.size() + source.mNumVertices >
            std::numeric_limits<std::uint32_t>::max()) {
            return name_ + ": too many vertices";
        }
        for (unsigned v = 0; v < source.mNumVertices; ++v) {
            if (!finite(source.mVertices[v])) {
                return name_ + ": vertex " + std::to_string(v) + " of mesh '" +
                       source.mName.C_Str() + "' is not finite";
            }
            const Vec3 p = pointPlacement.apply(source.mVertices[v], 1.0);
            // Products of finite floats fit easily in a double, so a failure here comes from an
            // infinity or NaN in the combined placement.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                return name_ + ": vertex " + std::to_string(v) + " of mesh '" +
                       source.mName.C_Str() + "' is not finite once placed";
            }
            mesh_.positions.push_back(p);
            // Exactly one normal goes in for each position, zero where the source has none or a
            // non-finite one, so that a single index serves both arrays.
            mesh_.normals.push_back(source.mNormals != nullptr && finite(source.mNormals[v])
                                        ? transformNormal(normalPlacement, source.mNormals[v])
                                        : Vec3{0.0, 0.0, 0.0});
        }
        const std::uint32_t material = materialOf(source.mMaterialIndex);
        for (unsigned f = 0; f < source.mNumFaces; ++f) {
            const aiFace& face = source.mFaces[f];
            if (face.mNumIndices != 3 || face.mIndices == nullptr) {
                continue; // points and lines
            }
            // All three indices are checked before any is stored, so a triangle is appended whole
            // or not at all. The lookup of positions by index in fromScene relies on this check.
            for (int k = 0; k < 3; ++k) {
                if (face.mIndices[k] >= source.mNumVertices) {
                    return name_ + ": face " + std::to_string(f) + " of mesh '" +
                           source.mName.C_Str() + "' refers to a vertex that does not exist";
                }
            }
            if (mesh_.triangleCount() >= kMaxTriangles) {
                return name_ + ": more than " + std::to_string(kMaxTriangles) + " triangles";
            }
            for (int k = 0; k < 3; ++k) {
                mesh_.indices.push_back(base + face.mIndices[k]);
            }
            // One material entry per triangle, against three entries in indices; the skipped faces
            // add to neither.
            mesh_.materials.push_back(material);
        }
        return "";
    }

    // The mesh's material as an index into the colours, each material added once.
    std::uint32_t materialOf(unsigned index) {
        // The result numbers materials in order of first use, not by Assimp's index: meshes using
        // materials 5, 2 and 5 get 0, 1 and 0.
        if (auto found = known_.find(index); found != known_.end()) {
            return found->second;
        }
        // The light grey stays when the index is out of range, the material is missing, or it
        // defines neither of the two colours below.
        Vec3 colour{0.8, 0.8, 0.8};
        if (index < scene_.mNumMaterials && scene_.mMaterials != nullptr &&
            scene_.mMaterials[index] != nullptr) {
            aiColor4D c;
            const aiMaterial& material = *scene_.mMaterials[index];
            // The base colour wins where a material has both; the diffuse colour is asked for only
            // when the first lookup fails.
            if (material.Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS ||
                material.Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) {
                // NaN needs its own test because std::clamp would pass it through. A channel of
                // 1.5 becomes 1, and infinity becomes 0.
                const auto held = [](float value) {
                    return std::isfinite(value) ? std::clamp(static_cast<double>(value), 0.0, 1.0)
                                                : 0.0;
                };
                colour = Vec3{held(c.r), held(c.g), held(c.b)};
            }
        }
        const auto added = static_cast<std::uint32_t>(mesh_.colours.size());
        mesh_.colours.push_back(colour);
        known_.emplace(index, added);
        return added;
    }

    const aiScene& scene_;
    const std::string& name_;
    Mesh mesh_;
    std::map<unsigned, std::uint32_t> known_;
};

// The importer owns the scene, so it must still be alive during this call. The mesh returned holds
// its own copies and does not depend on it.
std::variant<Mesh, std::string> fromScene(const aiScene* scene, const Assimp::Importer& importer,
                                          const std::string& name) {
    if (scene == nullptr) {
        const std::string reason = firstLine(importer.GetErrorString());
        // What Assimp says of a file of points, lines or empty meshes alone.
        for (const char* empty : {"contains no faces", "No meshes remaining", "no vertices"}) {
            if (reason.find(empty) != std::string::npos) {
                return name + ": no triangles (" + reason + ")";
            }
        }
        return name + ": truncated, damaged or not a mesh file (" + reason + ")";
    }
    if (scene->mRootNode == nullptr) {
        return name + ": the file has no nodes, so no mesh is placed in the scene";
    }
    Gatherer gatherer(*scene, name);
    if (std::string error = gatherer.gather(*scene->mRootNode, aiMatrix4x4(), 0); !error.empty()) {
        return error;
    }
    Mesh mesh = gatherer.take();
    if (mesh.indices.empty()) {
        return name + ": no triangles (points, lines, or meshes that no node places)";
    }
    // Only the vertices that triangles use decide the bounds.
    Bounds b{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::infinity()},
             {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity()}};
    // The bounds start inside out, so the first vertex sets both corners. The indices are known
    // not to be empty here, so no infinite starting value survives.
    for (const std::uint32_t i : mesh.indices) {
        const Vec3& p = mesh.positions[i];
        b.low = Vec3{std::min(b.low.x, p.x), std::min(b.low.y, p.y), std::min(b.low.z, p.z)};
        b.high = Vec3{std::max(b.high.x, p.x), std::max(b.high.y, p.y), std::max(b.high.z, p.z)};
    }
    const double span = std::max({b.high.x - b.low.x, b.high.y - b.low.y, b.high.z - b.low.z});
    if (!std::isfinite(span)) {
        return name + ": the mesh's extent is not finite";
    }
    // The span is the longest side, so a flat mesh passes: sides of 2, 0 and 3 give 3. It is zero
    // only when all the used vertices coincide.
    if (!(span > 0.0)) {
        return name + ": every triangle is a single point";
    }
    mesh.bounds = b;
    return mesh;
}

// Polygons are split into triangles, and smooth normals are generated for meshes that bring none.
// SortByPType separates mixed meshes by primitive kind and is the step that obeys the
// AI_CONFIG_PP_SBP_REMOVE property set before each import.
constexpr unsigned kSteps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                            aiProcess_GenSmoothNormals | aiProcess_SortByPType |
                            aiProcess_ValidateDataStructure;

} // namespace

// Entries are lower case with their dot, and both loaders compare against them exactly. The list
// is built on the first call and lives until the program ends, so the reference may be kept.
const std::vector<std::string>& meshExtensions() {
    static const std::vector<std::string> extensions = {".obj", ".gltf", ".glb", ".fbx",
                                                        ".dae", ".ply",  ".stl"};
    return extensions;
}

std::variant<Mesh, std::string> loadMeshFromMemory(const void* data, std::size_t size,
                                                   const std::string& extension,
                                                   const std::string& name) {
    // The extension is not lowered here: ".obj" is accepted, while ".OBJ" and "obj" are refused.
    const auto& known = meshExtensions();
    if (std::find(known.begin(), known.end(), extension) == known.end()) {
        return name + ": not a mesh format read here; reads " + formatList();
    }
    if (size == 0) {
        return name + ": the file is empty";
    }
    Assimp::Importer importer;
    // Points and lines are dropped; only triangles are shaded.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Assimp's format hint has no dot, hence the + 1. The check against the known list ensures
    // that there is a dot to skip.
    const aiScene* scene = importer.ReadFileFromMemory(data, size, kSteps, extension.c_str() + 1);
    return fromScene(scene, importer, name);
}

std::variant<Mesh, std::string> loadMesh(const std::string& path) {
    const std::string extension = lowerExtension(path);
    const auto& known = meshExtensions();
    if (std::find(known.begin(), known.end(), extension) == known.end()) {
        return path + ": not a mesh format read here; reads " + formatList();
    }
    // stat follows symbolic links, so a link to a regular file is accepted, while folders and
    // devices are refused before anything is read.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return path + ": " + std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return path + ": not a regular file";
    }
    if (info.st_size == 0) {
        return path + ": the file is empty";
    }
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes) {
        return path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MB";
    }
    // Opened even for the formats that Assimp reads by path, so that a file without read
    // permission gets this message and not one about damage.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return path + ": cannot be opened for reading";
    }
    // glTF files name their buffers beside them, so they are read from the folder.
    if (extension == ".gltf" || extension == ".obj") {
        Assimp::Importer importer;
        importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                    aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        // An OBJ likewise refers to its material files by name, and Assimp needs the path to find
        // them.
        const aiScene* scene = importer.ReadFile(path, kSteps);
        return fromScene(scene, importer, path);
    }
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (in.bad()) {
        return path + ": cannot be read";
    }
    // The size is tested again there, which covers a file that became empty after the stat call.
    return loadMeshFromMemory(bytes.data(), bytes.size(), extension, path);
}

} // namespace render
