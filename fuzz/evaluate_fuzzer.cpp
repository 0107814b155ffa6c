// Fuzz target for evaluation. Each input becomes one sample record (any doubles at all), a
// scene of 0 to 40 lights with their directions and colours, and a few host choices; the
// loaded module file evaluates it through the table its activation filled, and the target
// checks what the module promises:
//
//  - luminosity is 1 and the diffuse and specular levels are 0 afterwards;
//  - no colour channel is above 1 unless it is not a number;
//  - no byte of the record outside the colour and the three levels changes, and of the
//    instance only the layer depth;
//  - the item service is walked from first(1, null) with next, and illuminate is called once
//    for each light in turn, only with items the host handed out, at the lifted point, with
//    a direction and colour that start at zero;
//  - the colour and layer depth agree bit for bit with the literal transcription of the
//    shading steps (any two not-a-number values count as equal).
//
// A failed check prints what broke and aborts, which libFuzzer reports as a crash.
//
// Input layout (missing bytes read as zero):
//   byte 0       light count, taken modulo 41 (0 to 16 is the usual scene; the longer lists
//                reach past the groups in which evaluation takes the lights)
//   byte 1       host choices: bit 0 set = the lookup answers null for the item service
//   byte 2       fill byte for the host's own bytes of the record
//   13 doubles   position, normal, color (3 each), luminous, diffuse, specular, roughness
//   per light    a choice byte (bit 0 set = illuminate writes nothing), then direction and
//                colour (3 doubles each)
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bit_compare.h"
#include "host/shader_instance.h"
#include "hostsim/module_file.h"
#include "module_path.h"
#include "reference/oracle.h"

namespace {

constexpr std::size_t kMaxLights = 40;

struct FuzzLight {
    bool silent; // illuminate writes nothing for it
    Vec3 direction;
    Vec3 colour;
};

// The scene of the current input and what the module has done with it so far.
struct Walk {
    std::size_t lightCount = 0;
    FuzzLight lights[kMaxLights]{};
    bool serviceOffered = true;
    Vec3 expectedPoint{};
    std::size_t handedOut = 0;   // items given by first/next so far
    std::size_t illuminated = 0; // illuminate calls so far
    bool walkEnded = false;      // first or next answered null
};

Walk walk;
// Items are the addresses of these bytes; nothing else is a light of this host.
unsigned char items[kMaxLights];

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "evaluate fuzzer: %s\n", what);
    std::abort();
}

void require(bool holds, const char* what) {
    if (!holds) {
        fail(what);
    }
}

using testsupport::isPositiveZero;
using testsupport::sameDouble;
using testsupport::sameVec;

// Index of a light item, or kMaxLights when `item` is not one of ours.
std::size_t indexOf(ItemId item) {
    for (std::size_t i = 0; i < kMaxLights; ++i) {
        if (item == &items[i]) {
            return i;
        }
    }
    return kMaxLights;
}

ItemId hand(std::size_t index) {
    if (index >= walk.lightCount) {
        walk.walkEnded = true;
        return nullptr;
    }
    walk.handedOut = index + 1;
    return &items[index];
}

ItemId HOST_CALL firstItem(int32_t type, ItemId item) {
    require(type == ITEM_TYPE_LIGHT, "first called with an item type other than lights");
    require(item == nullptr, "first called with an item instead of null");
    require(walk.handedOut == 0 && !walk.walkEnded, "first called twice in one evaluation");
    return hand(0);
}

ItemId HOST_CALL nextItem(ItemId item) {
    const std::size_t index = indexOf(item);
    require(index < kMaxLights, "next called with an item the host never handed out");
    require(!walk.walkEnded, "next called after the walk ended");
    require(index + 1 == walk.handedOut, "next called with an item other than the latest");
    require(walk.illuminated == walk.handedOut, "next called before the light was queried");
    return hand(index + 1);
}

const ItemInfoService kService{firstItem, nextItem};

void* HOST_CALL lookup(const char* serviceName, int32_t useMode) {
    require(serviceName != nullptr && std::strcmp(serviceName, ITEM_INFO_SERVICE_NAME) == 0,
            "lookup of a service other than the item service");
    require(useMode == 0, "lookup with a use mode other than 0");
    return walk.serviceOffered ? const_cast<ItemInfoService*>(&kService) : nullptr;
}

int32_t HOST_CALL illuminate(ItemId light, const Vec3* position, Vec3* direction, Vec3* colour) {
    const std::size_t index = indexOf(light);
    require(index < walk.lightCount, "illuminate called with an item the host never handed out");
    require(index + 1 == walk.handedOut && walk.illuminated == index,
            "illuminate called out of turn");
    require(position != nullptr && direction != nullptr && colour != nullptr,
            "illuminate called with a null pointer");
    require(sameVec(*position, walk.expectedPoint), "light queried away from the lifted point");
    require(isPositiveZero(*direction) && isPositiveZero(*colour),
            "direction or colour not zero before the light query");
    walk.illuminated = index + 1;
    const FuzzLight& l = walk.lights[index];
    if (!l.silent) {
        *direction = l.direction;
        *colour = l.colour;
    }
    return 1;
}

// Reads the input front to back; past its end every byte is zero.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    double real() {
        unsigned char bytes[sizeof(double)] = {};
        for (unsigned char& b : bytes) {
            b = byte();
        }
        double value;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }

    Vec3 vec() {
        const double x = real();
        const double y = real();
        const double z = real();
        return Vec3{x, y, z};
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

hostsim::ActivatedShader* shader = nullptr;
ShaderInstance* instance = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The module stays loaded for the whole run, so its coverage counters stay mapped.
    shader = new hostsim::ActivatedShader;
    std::string error;
    if (!hostsim::activateShader(testsupport::modulePath(), "korvanthisel", *shader, error,
                                 lookup)) {
        std::fprintf(stderr, "evaluate fuzzer: %s\n", error.c_str());
        std::exit(1);
    }
    const char* createError = nullptr;
    instance = static_cast<ShaderInstance*>(shader->table.create(&createError));
    if (instance == nullptr) {
        std::fprintf(stderr, "evaluate fuzzer: create failed: %s\n",
                     createError != nullptr ? createError : "(no message)");
        std::exit(1);
    }
    std::memcpy(instance->description, "fuzz-instance-text-----", SHADER_DESCRIPTION_SIZE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    walk = Walk{};
    walk.lightCount = in.byte() % (kMaxLights + 1);
    walk.serviceOffered = (in.byte() & 1) == 0;
    const std::uint8_t fill = in.byte();

    reference::SampleInput sample;
    sample.position = in.vec();
    sample.normal = in.vec();
    sample.color = in.vec();
    sample.luminous = in.real();
    sample.diffuse = in.real();
    sample.specular = in.real();
    sample.roughness = in.real();

    std::vector<reference::LightSample> seen;
    for (std::size_t i = 0; i < walk.lightCount; ++i) {
        FuzzLight& l = walk.lights[i];
        l.silent = (in.byte() & 1) != 0;
        l.direction = in.vec();
        l.colour = in.vec();
        if (walk.serviceOffered) {
            seen.push_back(l.silent ? reference::LightSample{{0, 0, 0}, {0, 0, 0}}
                                    : reference::LightSample{l.direction, l.colour});
        }
    }
    const reference::Result want = reference::evaluate(sample, seen);
    walk.expectedPoint = want.liftedPoint;

    // The item service for this input's time step.
    require(shader->table.newTime(instance, 0, 0.0) == nullptr, "newTime reported an error");

    ShadingSample record;
    std::memset(&record, fill, sizeof(record));
    hostsim::writeFields(record, sample);
    record.illuminate = illuminate;
    ShadingSample before;
    std::memcpy(&before, &record, sizeof(record));
    ShaderInstance instanceBefore;
    std::memcpy(&instanceBefore, instance, sizeof(ShaderInstance));

    shader->table.evaluate(instance, &record);

    // The light walk went through every light, once each, and stopped at the end.
    if (walk.serviceOffered) {
        require(walk.illuminated == walk.lightCount, "not every light was queried");
        require(walk.walkEnded, "the light walk stopped before the end of the list");
    } else {
        require(walk.handedOut == 0 && walk.illuminated == 0, "lights walked without a service");
    }

    // The levels that make the host show the colour unchanged, and the cap.
    require(record.luminous == 1.0, "luminosity is not 1 afterwards");
    require(std::bit_cast<std::uint64_t>(record.diffuse) == 0, "diffuse level is not 0");
    require(std::bit_cast<std::uint64_t>(record.specular) == 0, "specular level is not 0");
    for (const double channel : {record.color.x, record.color.y, record.color.z}) {
        require(!(channel > 1.0), "a colour channel is above 1");
    }

    // Nothing else of the record changed.
    const auto* now = reinterpret_cast<const unsigned char*>(&record);
    const auto* was = reinterpret_cast<const unsigned char*>(&before);
    const std::size_t writtenBegin = offsetof(ShadingSample, color);
    const std::size_t writtenEnd = offsetof(ShadingSample, specular) + sizeof(double);
    require(std::memcmp(now, was, writtenBegin) == 0 &&
                std::memcmp(now + writtenEnd, was + writtenEnd,
                            sizeof(ShadingSample) - writtenEnd) == 0,
            "a byte of the record outside the written fields changed");

    // Of the instance, only the layer depth changed.
    ShaderInstance expectedInstance = instanceBefore;
    expectedInstance.layerDepth = want.layerDepth;
    require(std::memcmp(&expectedInstance, instance, sizeof(ShaderInstance)) == 0,
            "the instance holds something other than before and the new layer depth");

    require(sameVec(record.color, want.color), "the colour differs from the shading steps");
    return 0;
}
