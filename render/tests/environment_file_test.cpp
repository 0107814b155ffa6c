// Environment map files read through OpenImageIO: small maps this suite writes through
// OpenImageIO into a folder of its own, and broken files it writes by hand.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

#include "render/environment_file.h"

namespace fs = std::filesystem;

namespace {

// Writes `values` (width x height x channels floats) to `path`, stored as `format`.
void writeImage(const fs::path& path, int width, int height, int channels,
                const std::vector<float>& values, OIIO::TypeDesc format = OIIO::TypeDesc::FLOAT) {
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out) << OIIO::geterror();
    const OIIO::ImageSpec header(width, height, channels, format);
    ASSERT_TRUE(out->open(path.string(), header)) << out->geterror();
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, values.data())) << out->geterror();
    ASSERT_TRUE(out->close()) << out->geterror();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Values that differ texel by texel and channel by channel, all above zero.
std::vector<float> ramp(int width, int height, int channels) {
    std::vector<float> values;
    for (int i = 0; i < width * height * channels; ++i) {
        values.push_back(0.25f + 0.125f * static_cast<float>(i % 29));
    }
    return values;
}

} // namespace

// One folder for the suite's files, made before its first test and removed after its last.
class EnvironmentFileTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() /
                  ("korvanthisel-environment-file-test-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static fs::path file(const std::string& name) { return folder_ / name; }

  private:
    static fs::path folder_;
};

fs::path EnvironmentFileTest::folder_;

// A written map reads back as it was written, its channels mapped to red, green and blue.
TEST_F(EnvironmentFileTest, WrittenMapsReadBack) {
    struct Case {
        std::string name;
        int width, height, channels;
        OIIO::TypeDesc format;
        double relativeTolerance; // of the texel's largest channel, for lossy storage
    };
    const std::vector<Case> cases{
        {"rgb.exr", 8, 4, 3, OIIO::TypeDesc::FLOAT, 0.0},
        {"grey.exr", 6, 3, 1, OIIO::TypeDesc::FLOAT, 0.0},
        {"grey-alpha.exr", 4, 2, 2, OIIO::TypeDesc::FLOAT, 0.0},
        {"rgba.exr", 4, 2, 4, OIIO::TypeDesc::FLOAT, 0.0},
        {"five-channels.exr", 4, 2, 5, OIIO::TypeDesc::FLOAT, 0.0},
        {"half.exr", 16, 8, 3, OIIO::TypeDesc::HALF, 0.0},
        {"one-texel.exr", 1, 1, 3, OIIO::TypeDesc::FLOAT, 0.0},
        {"wide.exr", 300, 1, 3, OIIO::TypeDesc::FLOAT, 0.0},
        {"tall.exr", 1, 300, 3, OIIO::TypeDesc::FLOAT, 0.0},
        // Radiance's format keeps 8 bits of mantissa with an exponent shared by the texel.
        {"rgb.hdr", 8, 4, 3, OIIO::TypeDesc::FLOAT, 1.0 / 128.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ", " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     ", " + std::to_string(c.channels) + " channels");
        const std::vector<float> values = ramp(c.width, c.height, c.channels);
        writeImage(file(c.name), c.width, c.height, c.channels, values, c.format);
        const auto result = render::readEnvironmentFile(file(c.name).string());
        ASSERT_TRUE(std::holds_alternative<render::EnvironmentMap>(result))
            << std::get<std::string>(result);
        const auto& map = std::get<render::EnvironmentMap>(result);
        ASSERT_EQ(map.width, c.width);
        ASSERT_EQ(map.height, c.height);
        ASSERT_EQ(map.rgb.size(), static_cast<std::size_t>(c.width * c.height * 3));
        for (int t = 0; t < c.width * c.height; ++t) {
            const float* written = &values[static_cast<std::size_t>(t * c.channels)];
            const float largest = std::max(
                {written[0], written[c.channels >= 3 ? 1 : 0], written[c.channels >= 3 ? 2 : 0]});
            for (int k = 0; k < 3; ++k) {
                const float expected = written[c.channels >= 3 ? k : 0];
                EXPECT_NEAR(map.rgb[static_cast<std::size_t>(t * 3 + k)], expected,
                            c.relativeTolerance * static_cast<double>(largest))
                    << "texel " << t << ", channel " << k;
            }
        }
    }
}

// An 8-bit file stores sRGB-encoded values; they come back linear.
TEST_F(EnvironmentFileTest, SrgbFilesAreDecodedToLinear) {
    struct Case {
        std::string name;
        float stored;
        float linear;
    };
    const std::vector<Case> cases{
        {"black.png", 0.0f, 0.0f},
        {"mid.png", 128.0f / 255.0f, 0.2158605f},
        {"dark.png", 10.0f / 255.0f, 0.0030352698f},
        {"white.png", 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ", stored " + std::to_string(c.stored));
        // A lit texel beside the one under test, so that a black one is still a map.
        writeImage(file(c.name), 2, 1, 3, {c.stored, c.stored, c.stored, 1.0f, 1.0f, 1.0f},
                   OIIO::TypeDesc::UINT8);
        const auto result = render::readEnvironmentFile(file(c.name).string());
        ASSERT_TRUE(std::holds_alternative<render::EnvironmentMap>(result))
            << std::get<std::string>(result);
        const auto& map = std::get<render::EnvironmentMap>(result);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(map.rgb[static_cast<std::size_t>(k)], c.linear, 1e-6) << "channel " << k;
        }
    }
}

// A file that is not a usable map gets one line naming it and what is wrong.
TEST_F(EnvironmentFileTest, BrokenFilesGetOneLineNamingTheFile) {
    const std::vector<float> good = ramp(64, 32, 3);
    writeImage(file("whole.exr"), 64, 32, 3, good);
    writeImage(file("whole.hdr"), 64, 32, 3, good);
    const std::string exr = readBytes(file("whole.exr"));
    const std::string hdr = readBytes(file("whole.hdr"));
    writeBytes(file("truncated.exr"), exr.substr(0, exr.size() / 2));
    writeBytes(file("truncated.hdr"), hdr.substr(0, hdr.size() / 2));
    writeBytes(file("empty.hdr"), "");
    writeBytes(file("garbage.hdr"), std::string(4096, '\x5a'));
    writeBytes(file("notes.txt"), "an environment, but in words\n");
    writeBytes(file("header-only.exr"), exr.substr(0, 16));
    fs::create_directories(file("folder.exr"));
    // A Radiance header that promises 20000 x 20000 texels, and no texels.
    writeBytes(file("huge.hdr"), "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20000 +X 20000\n");
    writeBytes(file("line\nbreak.hdr"), "");
    writeImage(file("black.exr"), 8, 4, 3, std::vector<float>(8 * 4 * 3, 0.0f));
    std::vector<float> spoiled(8 * 4 * 3);
    for (std::size_t i = 0; i < spoiled.size(); ++i) {
        spoiled[i] = i % 3 == 0   ? std::numeric_limits<float>::quiet_NaN()
                     : i % 3 == 1 ? -std::numeric_limits<float>::infinity()
                                  : -1.0f;
    }
    writeImage(file("spoiled.exr"), 8, 4, 3, spoiled);

    struct Case {
        std::string name;
        std::string problem;
    };
    const std::vector<Case> cases{
        {"missing.exr", "no such file"},
        {"no-folder/missing.hdr", "no such file"},
        {"folder.exr", "not a regular file"},
        {"empty.hdr", "the file is empty"},
        {"garbage.hdr", "not an image OpenImageIO can read"},
        {"notes.txt", "not an image OpenImageIO can read"},
        {"header-only.exr", "not an image OpenImageIO can read"},
        {"truncated.exr", "the file is truncated or damaged"},
        {"truncated.hdr", "the file is truncated or damaged"},
        {"huge.hdr", "the image is too large (more than 2^27 texels)"},
        {"black.exr", "no light"},
        {"spoiled.exr", "no light"},
    };
    for (const Case& c : cases) {
        const std::string path = file(c.name).string();
        SCOPED_TRACE(path);
        const auto result = render::readEnvironmentFile(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        const std::string& message = std::get<std::string>(result);
        EXPECT_EQ(message.rfind("environment map \"" + path + "\": " + c.problem, 0), 0u)
            << message;
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    }
    // A line break in the name shows as '?', so that the message stays one line.
    const std::string broken = file("line\nbreak.hdr").string();
    const auto result = render::readEnvironmentFile(broken);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result),
              "environment map \"" + file("line?break.hdr").string() + "\": the file is empty");
}

// A file the reader may not open is named as unreadable. (Running as root, every file can be
// read, and there is nothing to test.)
TEST_F(EnvironmentFileTest, UnreadableFileIsNamed) {
    writeImage(file("locked.exr"), 4, 2, 3, ramp(4, 2, 3));
    fs::permissions(file("locked.exr"), fs::perms::none);
    if (::access(file("locked.exr").c_str(), R_OK) == 0) {
        GTEST_SKIP() << "this user reads every file";
    }
    const auto result = render::readEnvironmentFile(file("locked.exr").string());
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result).rfind(
                  "environment map \"" + file("locked.exr").string() + "\": cannot be read", 0),
              0u)
        << std::get<std::string>(result);
}
