/*
 * Turns raw bytes into a test case and checks one evaluation of the module against the literal
 * steps. decode reads the bytes through Reader; check loads the case into the recording host,
 * works out the expected result, then drives the module through newTime and evaluate. The outcome
 * is judged from the host's call log, byte snapshots of the record and instance, and the expected
 * result. The recording host's state is global, so each check replaces the case loaded before.
 */
#include "checking/evaluation_case.h"

#include <bit>
#include <cstring>
#include <sstream>

#include "checking/bit_compare.h"
#include "checking/sample_text.h"
#include "hostsim/scene.h"

namespace evaluation_case {

namespace {

// Reads the input front to back; past its end every byte is zero.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    // Eight bytes, least significant first, as the corpus files hold them.
    double real() {
        // Assembling by shifts makes the value independent of the machine's byte order: 00 00 00
        // 00 00 00 F0 3F gives 0x3FF0000000000000, which is 1.0. Infinities and not-a-number
        // values can come out too.
        std::uint64_t bits = 0;
        for (unsigned shift = 0; shift < 64; shift += 8) {
            bits |= std::uint64_t{byte()} << shift;
        }
        return std::bit_cast<double>(bits);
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

} // namespace

// The order of the reads is the input format, so reordering them changes what existing corpus
// files mean. The fixed part takes 3 + 13 * 8 = 107 bytes and each light 49 more.
Case decode(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    Case c;
    // A byte of 200 gives 200 % 41 = 36 lights.
    c.lightCount = in.byte() % (kMaxLights + 1);
    c.serviceOffered = (in.byte() & 1) == 0;
    c.fill = in.byte();
    c.sample.position = in.vec();
    c.sample.normal = in.vec();
    c.sample.color = in.vec();
    c.sample.luminous = in.real();
    c.sample.diffuse = in.real();
    c.sample.specular = in.real();
    c.sample.roughness = in.real();
    for (std::size_t i = 0; i < c.lightCount; ++i) {
        const bool silent = (in.byte() & 1) != 0;
        testsupport::LightSample answer;
        answer.direction = in.vec();
        answer.colour = in.vec();
        // Both vectors are read even for a silent light, so every light takes the same number of
        // bytes.
        c.lights.push_back(silent ? recording_host::Light::silent()
                                  : recording_host::Light::answering(answer));
    }
    return c;
}

std::string describe(const Case& c) {
    std::ostringstream os;
    // 17 significant digits tell any two finite doubles apart.
    os.precision(17);
    os << testsupport::describe(c.sample) << "; fill " << int{c.fill}
       << (c.serviceOffered ? "" : "; no item service") << "; lights:";
    for (const recording_host::Light& l : c.lights) {
        if (l.answer == recording_host::Light::Answer::Nothing) {
            os << " [writes nothing]";
        } else {
            os << " [L " << l.listed.direction << " E " << l.listed.colour << "]";
        }
    }
    return os.str();
}

std::string check(const ShaderHandlerTable& table, ShaderInstance* instance, const Case& c,
                  Outcome* outcome) {
    // Must come before seenBySteps, which reads the lights loaded here. It also empties the log,
    // so that the time step's lookup is the single entry expected below.
    recording_host::reset(c.lights, c.serviceOffered);
    const std::vector<testsupport::LightSample> seen =
        c.serviceOffered ? recording_host::seenBySteps() : std::vector<testsupport::LightSample>{};
    const reference::Result want = testsupport::steps(c.sample, seen);

    // The item service for this case's time step.
    if (table.newTime(instance, 0, 0.0) != nullptr) {
        return "newTime reported an error";
    }
    const std::vector<recording_host::Call>& calls = recording_host::calls();
    if (calls.size() != 1 || calls[0].kind != recording_host::Call::Kind::Lookup ||
        calls[0].service != ITEM_INFO_SERVICE_NAME || calls[0].number != 0) {
        return "the time step made other calls than one lookup of the item service with use "
               "mode 0:\n" +
               recording_host::transcript();
    }
    // checkWalk compares from the first log entry on, so the lookup has to go.
    recording_host::clearCalls();

    ShadingSample record;
    // The fill also reaches padding and fields the host does not set, so that a stray write there
    // can show up in the byte comparison.
    std::memset(&record, c.fill, sizeof(record));
    hostsim::writeFields(record, c.sample);
    record.illuminate = recording_host::illuminate;
    ShadingSample before;
    // Taken after the host's last write; a host write made later would be blamed on the module.
    std::memcpy(&before, &record, sizeof(record));
    ShaderInstance instanceBefore;
    std::memcpy(&instanceBefore, instance, sizeof(ShaderInstance));

    table.evaluate(instance, &record);
    // Handed over before the checks on the evaluation, so the caller gets the values even when one
    // of those fails.
    if (outcome != nullptr) {
        *outcome = Outcome{record.color, instance->layerDepth};
    }

    // The light walk went through every light, once each, and stopped at the end.
    if (c.serviceOffered) {
        const std::string walk = recording_host::checkWalk(want.liftedPoint);
        if (!walk.empty()) {
            return "the light walk differs, " + walk + "\n" + recording_host::transcript();
        }
    } else if (!recording_host::calls().empty()) {
        return "the host was called without an item service:\n" + recording_host::transcript();
    }

    // The levels that make the host show the colour unchanged, and the cap.
    if (record.luminous != 1.0) {
        return "luminosity is not 1 afterwards";
    }
    // Compared as bits so that -0.0 is refused too; == would take it as 0.
    if (std::bit_cast<std::uint64_t>(record.diffuse) != 0) {
        return "diffuse level is not 0";
    }
    if (std::bit_cast<std::uint64_t>(record.specular) != 0) {
        return "specular level is not 0";
    }
    for (const double channel : {record.color.x, record.color.y, record.color.z}) {
        // False for a not-a-number channel, which therefore passes here.
        if (channel > 1.0) {
            return "a colour channel is above 1";
        }
    }

    // Nothing else of the record changed.
    const auto* now = reinterpret_cast<const unsigned char*>(&record);
    const auto* was = reinterpret_cast<const unsigned char*>(&before);
    // One range from the start of color to the end of specular: whatever the layout places between
    // them is exempt from the comparison.
    const std::size_t writtenBegin = offsetof(ShadingSample, color);
    const std::size_t writtenEnd = offsetof(ShadingSample, specular) + sizeof(double);
    if (std::memcmp(now, was, writtenBegin) != 0 ||
        std::memcmp(now + writtenEnd, was + writtenEnd, sizeof(ShadingSample) - writtenEnd) != 0) {
        return "a byte of the record outside the written fields changed";
    }

    // Of the instance, only the layer depth changed.
    ShaderInstance expectedInstance = instanceBefore;
    expectedInstance.layerDepth = want.layerDepth;
    if (std::memcmp(&expectedInstance, instance, sizeof(ShaderInstance)) != 0) {
        return "the instance holds something other than before and the new layer depth";
    }

    if (!testsupport::sameVec(record.color, want.color)) {
        std::ostringstream os;
        os.precision(17);
        os << "the colour differs from the literal steps: module " << record.color << ", steps "
           << want.color;
        return os.str();
    }
    return "";
}

} // namespace evaluation_case
