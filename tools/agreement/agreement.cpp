// Cross-platform agreement of the shaded colours.
//
//   korvanthisel-agreement shade OUTPUT [MODULE] [COUNT]
//       loads MODULE (by default the module file of this build) through the stand-in host,
//       shades COUNT samples (default 100000) made from a fixed seed and writes the colours'
//       bits to OUTPUT. On Windows it shades on a thread made with CreateThread and nothing
//       else, which starts in the floating-point state a host's render threads start in (x87
//       control word 0x027F), not the one the C runtime gives the main thread (0x037F).
//   korvanthisel-agreement compare FIRST OTHER...
//       compares each OTHER file with FIRST: samples whose three channels agree bit for bit,
//       and the largest difference in units in the last place
//
// The samples and their lights are made from integer arithmetic, correctly rounded divisions
// and square roots only, so every build shades exactly the same inputs; the file records a
// digest of those inputs and compare refuses files whose inputs differ.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/fp_control.h"
#include "hostsim/module_file.h"
#include "hostsim/new_thread.h"
#include "hostsim/scene.h"
#include "module/shader_instance.h"
#include "tools/random_bits.h"

#if defined(__EMSCRIPTEN__)
// The WebAssembly build has the module linked in, with no module file to load.
extern "C" const ModuleDescriptor _mod_descrip;
#endif

namespace {

constexpr char kMagic[8] = {'K', 'V', 'A', 'G', 'R', 'E', 'E', '1'};
constexpr std::uint64_t kSeed = 0x6b6f7276616e7468u;
constexpr std::size_t kDefaultCount = 100000;
constexpr std::uint64_t kMaxCount = 100000000;

// splitmix64: the same sequence on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        const std::uint64_t z = tools::splitmix64(state_);
        state_ += 0x9e3779b97f4a7c15u;
        return z;
    }
    // Uniform in [0, 1), 53 random bits.
    double unit() { return tools::unitFromBits(next()); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool oneIn(std::uint64_t n) { return next() % n == 0; }
    Vec3 inBox(double half) {
        return Vec3{uniform(-half, half), uniform(-half, half), uniform(-half, half)};
    }
    Vec3 direction() {
        for (;;) {
            const Vec3 v = inBox(1.0);
            const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (length > 0.01 && length <= 1.0) {
                return Vec3{v.x / length, v.y / length, v.z / length};
            }
        }
    }
    Vec3 colour() { return Vec3{unit(), unit(), unit()}; }

  private:
    std::uint64_t state_;
};

std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// FNV-1a over the bits of every input value, so that two files can be shown to come from the
// same samples.
class Digest {
  public:
    void add(double value) {
        const std::uint64_t bits = bitsOf(value);
        for (int i = 0; i < 8; ++i) {
            hash_ = (hash_ ^ ((bits >> (8 * i)) & 0xffu)) * 0x100000001b3u;
        }
    }
    void add(const Vec3& v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xcbf29ce484222325u;
};

// The scene of one sample: one to four lights, distant or point, with ordinary colours.
void makeLights(Random& random, hostsim::Scene& scene, Digest& digest) {
    scene.lights.resize(1 + random.next() % 4);
    for (hostsim::Light& light : scene.lights) {
        light = hostsim::Light{};
        if (random.oneIn(3)) {
            light.kind = hostsim::Light::Kind::Point;
            light.position = random.inBox(20.0);
            digest.add(light.position);
        } else {
            light.kind = hostsim::Light::Kind::Distant;
            light.direction = random.direction();
            digest.add(light.direction);
        }
        light.colour = random.colour();
        light.intensity = random.oneIn(4) ? random.uniform(0.0, 3.0) : 1.0;
        digest.add(light.colour);
        digest.add(light.intensity);
    }
}

// One sample as a host would hand it over: a surface point, a normal that is sometimes not of
// unit length, surface levels in their usual ranges and a roughness above zero.
ShadingSample makeRecord(Random& random, Digest& digest) {
    const Vec3 position = random.inBox(10.0);
    Vec3 normal = random.direction();
    if (random.oneIn(4)) {
        const double scale = random.uniform(0.25, 4.0);
        normal = Vec3{normal.x * scale, normal.y * scale, normal.z * scale};
    }
    const Vec3 colour = random.colour();
    const double luminous = random.oneIn(5) ? 0.0 : random.unit();
    const double diffuse = random.unit();
    const double specular = random.unit();
    const double roughness = random.uniform(0.01, 1.0);
    digest.add(position);
    digest.add(normal);
    digest.add(colour);
    digest.add(luminous);
    digest.add(diffuse);
    digest.add(specular);
    digest.add(roughness);
    return hostsim::makeSample({position, normal, colour, luminous, diffuse, specular, roughness});
}

// The floating-point state of the thread that shades, as a note for the report.
std::string threadState() {
#if defined(KORVANTHISEL_HOSTSIM_FP_CONTROL)
    const hostsim::FpControl state = hostsim::readFpControl();
    char text[64];
    std::snprintf(text, sizeof(text), ", thread at x87 0x%04X, MXCSR 0x%04X", unsigned{state.x87},
                  static_cast<unsigned>(state.mxcsr));
    return text;
#else
    return "";
#endif
}

int shade(const std::string& output, const std::string& modulePath, std::size_t count) {
    const std::string state = threadState();
    std::string error;
    hostsim::ActivatedShader shader;
    hostsim::setItemInfoOffered(true);
    hostsim::Scene scene;
    const hostsim::ActiveScene active(scene);
#if defined(__EMSCRIPTEN__)
    auto module = hostsim::ModuleFile::fromDescriptor(&_mod_descrip, modulePath, error);
#else
    auto module = hostsim::ModuleFile::open(modulePath, error);
#endif
    if (!hostsim::activateShader(std::move(module), "korvanthisel", shader, error)) {
        std::fprintf(stderr, "korvanthisel-agreement: %s\n", error.c_str());
        return 1;
    }
    const char* createError = nullptr;
    ShaderInstanceHandle* instance = shader.table.create(&createError);
    if (instance == nullptr) {
        std::fprintf(stderr, "korvanthisel-agreement: %s\n",
                     createError != nullptr ? createError : "create failed");
        return 1;
    }
    shader.table.newTime(instance, 0, 0.0);

    Random random(kSeed);
    Digest digest;
    std::vector<std::uint64_t> colours;
    colours.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        makeLights(random, scene, digest);
        ShadingSample record = makeRecord(random, digest);
        shader.table.evaluate(instance, &record);
        colours.push_back(bitsOf(record.color.x));
        colours.push_back(bitsOf(record.color.y));
        colours.push_back(bitsOf(record.color.z));
    }
    shader.table.destroy(instance);
    shader.module.reset();

    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "korvanthisel-agreement: cannot write %s\n", output.c_str());
        return 1;
    }
    const std::uint64_t header[2] = {count, digest.value()};
    bool ok =
        std::fwrite(kMagic, 1, sizeof(kMagic), file) == sizeof(kMagic) &&
        std::fwrite(header, sizeof(header[0]), 2, file) == 2 &&
        std::fwrite(colours.data(), sizeof(colours[0]), colours.size(), file) == colours.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "korvanthisel-agreement: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%zu samples shaded by %s%s, inputs %016" PRIx64 "\n", count, modulePath.c_str(),
                state.c_str(), digest.value());
    return 0;
}

struct Shaded {
    std::size_t count = 0;
    std::uint64_t inputs = 0;
    std::vector<std::uint64_t> colours;
};

bool load(const std::string& path, Shaded& shaded) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "korvanthisel-agreement: cannot read %s\n", path.c_str());
        return false;
    }
    char magic[sizeof(kMagic)];
    std::uint64_t header[2];
    bool ok = std::fread(magic, 1, sizeof(magic), file) == sizeof(magic) &&
              std::memcmp(magic, kMagic, sizeof(kMagic)) == 0 &&
              std::fread(header, sizeof(header[0]), 2, file) == 2;
    ok = ok && header[0] <= kMaxCount;
    if (ok) {
        shaded.count = static_cast<std::size_t>(header[0]);
        shaded.inputs = header[1];
        shaded.colours.resize(shaded.count * 3);
        ok = std::fread(shaded.colours.data(), sizeof(std::uint64_t), shaded.colours.size(),
                        file) == shaded.colours.size();
    }
    std::fclose(file);
    if (!ok) {
        std::fprintf(stderr, "korvanthisel-agreement: %s is not a complete colour file\n",
                     path.c_str());
    }
    return ok;
}

// Position of a double on the line of all doubles, so that neighbours differ by one; both
// zeros share position 0.
std::int64_t ordinal(std::uint64_t bits) {
    const auto magnitude = static_cast<std::int64_t>(bits & 0x7fffffffffffffffu);
    return (bits >> 63) != 0 ? -magnitude : magnitude;
}

bool isNaN(std::uint64_t bits) {
    return (bits & 0x7ff0000000000000u) == 0x7ff0000000000000u && (bits & 0xfffffffffffffu) != 0;
}

// Units in the last place between two results; a not-a-number against a number counts as
// the largest possible difference, two not-a-numbers as none.
std::uint64_t ulpDistance(std::uint64_t a, std::uint64_t b) {
    if (isNaN(a) || isNaN(b)) {
        return isNaN(a) && isNaN(b) ? 0 : UINT64_MAX;
    }
    const std::int64_t x = ordinal(a);
    const std::int64_t y = ordinal(b);
    return x > y ? static_cast<std::uint64_t>(x - y) : static_cast<std::uint64_t>(y - x);
}

int compare(const std::vector<std::string>& paths) {
    Shaded first;
    if (!load(paths[0], first)) {
        return 1;
    }
    int status = 0;
    for (std::size_t f = 1; f < paths.size(); ++f) {
        Shaded other;
        if (!load(paths[f], other)) {
            return 1;
        }
        if (other.count != first.count || other.inputs != first.inputs) {
            std::fprintf(stderr,
                         "korvanthisel-agreement: %s and %s were shaded from different "
                         "samples\n",
                         paths[0].c_str(), paths[f].c_str());
            return 1;
        }
        std::uint64_t exact = 0;
        std::uint64_t channelsOff = 0;
        std::uint64_t maxUlp = 0;
        std::size_t worst = 0;
        for (std::size_t i = 0; i < first.count; ++i) {
            bool same = true;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint64_t a = first.colours[i * 3 + c];
                const std::uint64_t b = other.colours[i * 3 + c];
                if (a != b) {
                    same = false;
                    ++channelsOff;
                    const std::uint64_t d = ulpDistance(a, b);
                    if (d > maxUlp) {
                        maxUlp = d;
                        worst = i;
                    }
                }
            }
            exact += same ? 1 : 0;
        }
        std::printf("%s vs %s: %" PRIu64 " of %zu samples agree bit for bit; %" PRIu64
                    " channels differ; largest difference %" PRIu64 " ulp",
                    paths[0].c_str(), paths[f].c_str(), exact, first.count, channelsOff, maxUlp);
        if (maxUlp > 0) {
            std::printf(" (sample %zu)", worst);
        }
        std::printf("\n");
        if (exact != first.count) {
            status = 3;
        }
    }
    return status;
}

int usage() {
    std::fprintf(stderr, "usage: korvanthisel-agreement shade OUTPUT [MODULE] [COUNT]\n"
                         "       korvanthisel-agreement compare FIRST OTHER...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args.size() <= 4 && args[0] == "shade") {
        const std::string modulePath = args.size() >= 3 ? args[2] : KORVANTHISEL_MODULE_PATH;
        std::size_t count = kDefaultCount;
        if (args.size() == 4) {
            char* end = nullptr;
            const unsigned long long wanted = std::strtoull(args[3].c_str(), &end, 10);
            if (end == args[3].c_str() || *end != '\0' || wanted == 0 || wanted > kMaxCount) {
                return usage();
            }
            count = static_cast<std::size_t>(wanted);
        }
#if defined(_WIN32)
        // Loads the module and shades on a new thread, as a host's render thread would.
        const std::optional<int> status =
            hostsim::runOnNewThread([&] { return shade(args[1], modulePath, count); });
        if (!status) {
            std::fprintf(stderr, "korvanthisel-agreement: cannot start a thread\n");
            return 1;
        }
        return *status;
#else
        return shade(args[1], modulePath, count);
#endif
    }
    if (args.size() >= 3 && args[0] == "compare") {
        return compare(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return usage();
}
