// korvanthisel-shade: shades samples read from standard input through a module file, loaded
// and driven by the stand-in host, and writes every result double's bits.
//
//   korvanthisel-shade [MODULE] < SAMPLES > RESULTS
//
// Each input line is one sample and its lights as the bits of doubles, 16 hexadecimal digits
// each, separated by spaces: position, normal and colour (three each), luminous, diffuse,
// specular and roughness, then direction and colour (three each) for every light. Each output
// line holds the six result doubles the same way: colour, luminous, diffuse, specular. Bits
// carry every double exactly, not-a-number payloads, infinities and negative zeros included.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/module_file.h"
#include "tools/shade/sample_shading.h"

namespace {

constexpr const char* kProgram = "korvanthisel-shade";

double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::uint64_t toBits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The doubles of one line, or false when a word is not 16 hexadecimal digits.
bool parseLine(const std::string& line, std::vector<double>& values) {
    values.clear();
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word.size() != 16 ||
            word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return false;
        }
        values.push_back(fromBits(std::stoull(word, nullptr, 16)));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string modulePath = argc > 1 ? argv[1] : KORVANTHISEL_MODULE_PATH;
    std::string error;
    hostsim::ActivatedShader shader;
    if (!hostsim::activateShader(modulePath, "korvanthisel", shader, error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 1;
    }
    const char* createError = nullptr;
    ShaderInstanceHandle* instance = shader.table.create(&createError);
    if (instance == nullptr) {
        std::fprintf(stderr, "%s: %s\n", kProgram,
                     createError != nullptr ? createError : "create failed");
        return 1;
    }
    shader.table.newTime(instance, 0, 0.0);

    std::vector<double> values;
    std::string line;
    int status = 0;
    for (long lineNumber = 1; std::getline(std::cin, line); ++lineNumber) {
        if (!parseLine(line, values) || values.size() < shade::kSampleDoubles ||
            (values.size() - shade::kSampleDoubles) % shade::kLightDoubles != 0) {
            std::fprintf(stderr, "%s: line %ld: expected %d + %d x lights doubles as bits\n",
                         kProgram, lineNumber, shade::kSampleDoubles, shade::kLightDoubles);
            status = 2;
            break;
        }
        const int lightCount =
            static_cast<int>((values.size() - shade::kSampleDoubles) / shade::kLightDoubles);
        double result[shade::kResultDoubles];
        shade::shadeSample(shader.table, instance, values.data(),
                           values.data() + shade::kSampleDoubles, lightCount, result);
        for (int i = 0; i < shade::kResultDoubles; ++i) {
            std::printf("%016" PRIx64 "%c", toBits(result[i]),
                        i + 1 < shade::kResultDoubles ? ' ' : '\n');
        }
    }
    shader.table.destroy(instance);
    return status;
}
