// One input of the evaluate fuzzer, and everything the module promises for it. The fuzzer
// feeds it arbitrary bytes; the tests replay the seed corpus through the same checks.
//
// Input layout (missing bytes read as zero):
//   byte 0       light count, taken modulo 41 (0 to 16 is the usual scene; the longer lists
//                reach past the groups in which evaluation takes the lights)
//   byte 1       host choices: bit 0 set = the lookup answers null for the item service
//   byte 2       fill byte for the host's own bytes of the record
//   13 doubles   position, normal, color (3 each), luminous, diffuse, specular, roughness
//   per light    a choice byte (bit 0 set = illuminate writes nothing), then direction and
//                colour (3 doubles each)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checking/recording_host.h"
#include "host/shader_handler.h"
#include "module/shader_instance.h"
#include "reference/oracle.h"

namespace evaluation_case {

inline constexpr std::size_t kMaxLights = 40;

struct Case {
    std::size_t lightCount = 0;
    bool serviceOffered = true;
    std::uint8_t fill = 0;
    testsupport::SampleInput sample{};
    std::vector<recording_host::Light> lights; // each answers as listed or writes nothing
};

Case decode(const std::uint8_t* data, std::size_t size);

// The case's inputs, for the message of a failed check.
std::string describe(const Case& c);

// Evaluates `c` through `table` on `instance`, as the host would: a time step, then one
// sample record filled with the case's fill byte and fields. The shader must have been
// activated with the recording host's lookup. Checks that
//  - luminosity is 1 and the diffuse and specular levels are 0 afterwards;
//  - no colour channel is above 1 unless it is not a number;
//  - no byte of the record outside the colour and the three levels changes, and of the
//    instance only the layer depth;
//  - the time step looks up the item service, once, with use mode 0;
//  - the item service is walked from first(1, null) with next, and illuminate is called once
//    for each light in turn, with an item the host handed out, at the lifted point, with a
//    direction and colour that start at zero; without the service nothing is called;
//  - the colour and layer depth agree bit for bit with the literal steps (any two
//    not-a-number values count as equal).
// Returns what broke, or an empty text; with `outcome`, also what the module wrote.
struct Outcome {
    Vec3 color;
    double layerDepth;
};
std::string check(const ShaderHandlerTable& table, ShaderInstance* instance, const Case& c,
                  Outcome* outcome = nullptr);

} // namespace evaluation_case
