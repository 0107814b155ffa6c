// The preview tool, run as a user runs it: the built program loads the built module file
// through the stand-in host and writes a PNG, which is read back here with libpng.
#include "tools/preview/tests/preview_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace preview_test;

// Exact comparison of the three channels, with no tolerance. Each pointer must have three readable
// bytes behind it, as Image::at gives for a pixel inside the image and a uint8_t[3] constant gives
// by itself.
bool same(const uint8_t* a, const uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The bytes are promoted to int, so the sum runs from 0 to 765 without wrapping. The limits used
// with it below (6, 30, 60, 150) are on that scale: a margin of 30 is about 10 levels in each
// channel.
int brightness(const uint8_t* p) {
    return p[0] + p[1] + p[2];
}

// Most of the sizes are not square, in both directions, so swapping width and height anywhere
// between the option and the PNG header shows up. 8x8 is the smallest size the tool accepts.
TEST_F(PreviewTest, ImageHasTheRequestedSize) {
    const struct {
        const char* layout;
        int width;
        int height;
    } cases[] = {{"swatches", 1000, 900}, {"swatches", 37, 23}, {"sphere", 64, 48},
                 {"sphere", 8, 8},        {"cloth", 50, 70},    {"cloth", 301, 9}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        // Every case writes the same out.png, so a run that wrote nothing would read back the
        // image before it. The exit status that render checks, and a size that changes from case
        // to case, tell the two apart.
        const Image image = render({"--layout", c.layout, "--size", size, "--samples", "1"});
        EXPECT_EQ(image.width, c.width) << c.layout << " " << size;
        EXPECT_EQ(image.height, c.height) << c.layout << " " << size;
    }
}

TEST_F(PreviewTest, WithoutSizeTheDefaultSwatchSheetIsWritten) {
    // Calls run rather than render because the printed summary is checked too, and render gives
    // back only the image.
    const ToolRun result = run({"--output", file("sheet.png").string(), "--samples", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    Image image;
    ASSERT_TRUE(readPng(file("sheet.png"), image));
    EXPECT_EQ(image.width, 1000);
    EXPECT_EQ(image.height, 900);
    // The summary names the file, the size, the samples shaded and the rate.
    EXPECT_NE(result.out.find(file("sheet.png").string()), std::string::npos) << result.out;
    // The summary puts spaces around the x, unlike the 1000x900 form that --size takes.
    EXPECT_NE(result.out.find("1000 x 900"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("samples in"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("samples/s"), std::string::npos) << result.out;
    // Standard error is not a terminal here, so no progress bar.
    EXPECT_EQ(result.err, "");
}

TEST_F(PreviewTest, SummaryGivesTheSizeAndSamplesUsed) {
    // The first case leaves --samples out, so its 16 is the tool's default. The second pins the
    // singular, "1 sample", against "samples" in the others.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--size", "40x30"}, "40 x 30 pixels, 16 samples per pixel"},
        {{"--size", "40x30", "--samples", "1"}, "40 x 30 pixels, 1 sample per pixel"},
        {{"--size", "8x16384", "--samples", "2"}, "8 x 16384 pixels, 2 samples per pixel"},
        {{"--layout", "cloth", "--size", "31x8", "--samples", "4096"},
         "31 x 8 pixels, 4096 samples per pixel"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", file("out.png").string()});
        const ToolRun result = run(args);
        // ASSERT leaves the whole test at the first failing case, since an unsuccessful run has no
        // summary worth comparing.
        ASSERT_EQ(result.status, 0) << result.command << "\n" << result.err;
        // The label in front and the newline behind fix both ends of the match: "40 x 30" cannot
        // be found inside "140 x 30", and text added after "per pixel" fails. The column width of
        // the label is therefore part of what is tested.
        EXPECT_NE(result.out.find(std::string("  size        ") + c.says + "\n"), std::string::npos)
            << result.command << "\nsaid: " << result.out << "expected: " << c.says;
    }
}

// Narrows the affinity of the test's own thread, starts the tool without --threads, and expects
// the summary to report as many threads as there are cores in the narrowed set.
TEST_F(PreviewTest, DefaultThreadCountIsTheCoresTheProcessMayRunOn) {
    // The tool inherits the affinity of the thread that starts it, as under taskset or in a
    // container pinned to some of the machine's cores.
    cpu_set_t original;
    CPU_ZERO(&original);
    // Process id 0 means the calling thread. The set read here is both the pool of cores to choose
    // from and the value put back after each run.
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    std::vector<std::size_t> allowed;
    for (std::size_t core = 0; core < static_cast<std::size_t>(CPU_SETSIZE); ++core) {
        if (CPU_ISSET(core, &original)) {
            allowed.push_back(core);
        }
    }
    // Holds 1, 2, 3 and the full number of allowed cores, as far as they exist and without
    // repeats. With 8 allowed cores it becomes 1, 2, 3, 8; with 2 it becomes 1, 2, because 3 is
    // too many and the final 2 is already there.
    std::vector<std::size_t> counts;
    for (const std::size_t count :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, allowed.size()}) {
        if (count <= allowed.size() &&
            std::find(counts.begin(), counts.end(), count) == counts.end()) {
            counts.push_back(count);
        }
    }
    for (const std::size_t count : counts) {
        // Takes the first `count` entries of `allowed`, not cores 0 to count - 1, because the
        // allowed numbers need not start at 0 or be consecutive. With cores 4, 6 and 9 allowed, a
        // count of 2 selects 4 and 6.
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        std::string cores;
        for (std::size_t i = 0; i < count; ++i) {
            CPU_SET(allowed[i], &narrowed);
            cores += (i == 0 ? "" : ",") + std::to_string(allowed[i]);
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof(narrowed), &narrowed), 0) << cores;
        const ToolRun result =
            run({"--size", "40x30", "--samples", "1", "--output", file("out.png").string()});
        // Restored before anything about the run is asserted. A failing ASSERT returns from the
        // test at once, and the narrowed affinity would then stay on this thread for the tests
        // that follow in the same process.
        ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
        ASSERT_EQ(result.status, 0) << result.command << "\n" << result.err;
        // The leading "on " and the closing newline keep the number whole, so "on 3 threads" is
        // not found in "on 13 threads". A count of 1 expects the singular.
        const std::string says =
            "on " + std::to_string(count) + (count == 1 ? " thread\n" : " threads\n");
        EXPECT_NE(result.out.find(says), std::string::npos)
            << result.command << " on cores " << cores << "\nsaid: " << result.out
            << "expected: " << says;
    }
}

TEST_F(PreviewTest, ProgressBarAppearsOnlyOnATerminal) {
    // Long enough on one thread for the bar to be drawn more than once.
    const std::string seen = runOnTerminal({"--size", "1000x900", "--samples", "8", "--threads",
                                            "1", "--output", file("bar.png").string()});
    // `seen` holds all that reached the terminal during the run, every redraw included, so it is
    // enough that the closing bracket and the percent sign turn up somewhere in it.
    EXPECT_NE(seen.find("] "), std::string::npos) << seen;
    EXPECT_NE(seen.find("%"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("samples/s"), std::string::npos) << "the summary belongs on stdout";
    // runOnTerminal has waited for the program to end before it returns, so the captured file is
    // complete when it is read here.
    EXPECT_NE(slurp(file("stdout")).find("samples/s"), std::string::npos);
    Image image;
    EXPECT_TRUE(readPng(file("bar.png"), image));
}

TEST_F(PreviewTest, BackgroundPixelsAreTheBackgroundColour) {
    // The expected bytes are the channel times 255, rounded to nearest with halves going up: 0.5
    // gives 127.5 and so 128, 0.25 gives 63.75 and so 64, 0.1 gives 25.5 and so 26. The
    // hexadecimal form must come through with its own digits.
    const struct {
        const char* background;
        uint8_t rgb[3];
    } cases[] = {{"#336699", {0x33, 0x66, 0x99}},
                 {"0,0,0", {0, 0, 0}},
                 {"1,1,1", {255, 255, 255}},
                 {"0.5,0.25,1", {128, 64, 255}},
                 // Nine samples of 0.1 average to just under 0.1, which would round to 25.
                 {"0.1,0.1,0.1", {26, 26, 26}}};
    for (const auto& c : cases) {
        // Labels are off because any text drawn outside the sphere would count as a wrong
        // background pixel.
        const Image image = render({"--layout", "sphere", "--size", "90x70", "--labels", "off",
                                    "--background", c.background, "--samples", "9"});
        ASSERT_EQ(image.width, 90);
        // The sphere fills at most 0.84 of the height about the centre; everything beyond
        // radius 0.45 of the height is background.
        int checked = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // Adding 0.5 measures from the centre of the pixel; 45 and 35 are the centre of
                // the 90x70 image. Changing the size means changing these numbers and the 70 in
                // the limit below.
                const double dx = x + 0.5 - 45.0;
                const double dy = y + 0.5 - 35.0;
                // The limit is 0.45 * 70 + 1 = 32.5 pixels, while the sphere's radius is at most
                // 0.42 * 70 = 29.4. The gap is wider than a pixel's diagonal, so none of the nine
                // samples of a checked pixel can touch the sphere.
                if (std::sqrt(dx * dx + dy * dy) > 0.45 * 70 + 1.0) {
                    ASSERT_TRUE(same(image.at(x, y), c.rgb))
                        << "background " << c.background << " at (" << x << ", " << y << ")";
                    ++checked;
                }
            }
        }
        // Shows that the loop did check something. Of the 6300 pixels, a circle of radius 32.5
        // covers about 3320, which leaves nearly 3000 to compare.
        EXPECT_GT(checked, 2000);
    }
}

// Counts the pixels that are not background and compares that with the number the tool reports as
// shaded. The two can be equal only at one sample a pixel; with more, one pixel would stand for
// several samples.
TEST_F(PreviewTest, SamplesShadedAreThoseThatHitTheSurface) {
    // One sample a pixel: every shaded pixel differs from a background no shading gives.
    const ToolRun result = run({"--layout", "sphere", "--size", "60x50", "--samples", "1",
                                "--labels", "off", "--background", "#ff00ff", "--light",
                                "distant:0,0,1:1,1,1:0.6", "--output", file("o.png").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    Image image;
    ASSERT_TRUE(readPng(file("o.png"), image));
    // The same colour as the #ff00ff passed to --background; the two must change together.
    const uint8_t magenta[3] = {255, 0, 255};
    int surface = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            surface += same(image.at(x, y), magenta) ? 0 : 1;
        }
    }
    // Without this, an empty picture and a reported count of 0 would agree and pass. A sphere of
    // the largest size, radius 21 pixels here, covers about 1385.
    EXPECT_GT(surface, 500);
    // The summary's count, with its thousands separators taken out.
    const auto at = result.out.find("shaded");
    ASSERT_NE(at, std::string::npos) << result.out;
    std::string count;
    // Starts after the six letters of "shaded" and stops at the next 's', so figures further on in
    // the summary, such as the rate, are not picked up. Text like "shaded 1,234 samples" yields
    // "1234".
    for (std::size_t i = at + 6; i < result.out.size() && result.out[i] != 's'; ++i) {
        // The cast matters: isdigit is undefined for a negative value, which a plain char above
        // 127 can be.
        if (std::isdigit(static_cast<unsigned char>(result.out[i])) != 0) {
            count += result.out[i];
        }
    }
    EXPECT_EQ(count, std::to_string(surface)) << result.out;
}

// Renders the same sphere with one light from the side and with no light. The lit picture is
// compared with itself, left against right, and then with the unlit one at the same pixel.
TEST_F(PreviewTest, LitSpherePixelsDifferFromUnlitOnes) {
    const std::vector<std::string> base = {"--layout", "sphere", "--size",    "80x80",
                                           "--labels", "off",    "--samples", "1"};
    auto lit = base;
    lit.insert(lit.end(), {"--light", "distant:1,0,0.2"}); // travels to +x: lights the left
    auto unlit = base;
    unlit.insert(unlit.end(), {"--light", "none"});
    const Image a = render(lit, "lit.png");
    const Image b = render(unlit, "unlit.png");
    ASSERT_EQ(a.rgb.size(), b.rgb.size());

    // Without lights the shader returns black on every shaded sample.
    const uint8_t black[3] = {0, 0, 0};
    // Asks for exact black at the centre and halfway out to the left, so even one level of light
    // that did not come from --light fails.
    EXPECT_TRUE(same(b.at(40, 40), black));
    EXPECT_TRUE(same(b.at(20, 40), black));
    // The lit side is brighter than the dark side and than the unlit sphere.
    const uint8_t* litSide = a.at(22, 40);
    // Column 58 lies about as far right of the centre at 40 as column 22 lies left of it, so the
    // two pixels see the sphere at nearly mirrored places and differ mainly through the light's
    // direction.
    const uint8_t* darkSide = a.at(58, 40);
    EXPECT_GT(brightness(litSide), brightness(darkSide) + 30);
    EXPECT_GT(brightness(litSide), brightness(b.at(22, 40)) + 30);
    // Only the sphere is lit: the corners are the same background in both.
    EXPECT_TRUE(same(a.at(0, 0), b.at(0, 0)));
}

TEST_F(PreviewTest, CameraLooksAlongPlusZ) {
    // A light travelling along +z comes from behind the eye and lights the side of the sphere
    // the camera sees; one travelling along -z comes from behind the sphere and leaves the
    // middle of that side dark.
    const std::vector<std::string> base = {"--layout", "sphere", "--size",    "60x60",
                                           "--labels", "off",    "--samples", "1"};
    auto front = base;
    front.insert(front.end(), {"--light", "distant:0,0,1"});
    auto back = base;
    back.insert(back.end(), {"--light", "distant:0,0,-1"});
    const Image a = render(front, "front.png");
    const Image b = render(back, "back.png");
    // The centre pixel faces the camera directly. Lit from the front it must average more than 50
    // levels a channel; lit from behind, a sum below 6 leaves less than 2 levels a channel on
    // average.
    EXPECT_GT(brightness(a.at(30, 30)), 150);
    EXPECT_LT(brightness(b.at(30, 30)), 6);
}

TEST_F(PreviewTest, SphereLitHeadOnIsSymmetric) {
    // A light travelling along the view axis, on a sphere centred in the picture: the left
    // and right halves mirror each other, and so do the top and bottom.
    for (const char* size : {"64x64", "65x65", "90x64"}) {
        // The even size has no middle row or column, the odd one has both, and the third is wider
        // than it is high, so an offset of half a pixel or a centre taken from the wrong side
        // breaks the symmetry in one of them.
        const Image image = render({"--layout", "sphere", "--size", size, "--labels", "off",
                                    "--samples", "1", "--light", "distant:0,0,1"});
        int lit = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.at(x, y);
                // Mirrors the column: at width 64, column 0 pairs with 63; at width 65, column 32
                // pairs with itself. The row is mirrored in the same way on the next line.
                const uint8_t* mx = image.at(image.width - 1 - x, y);
                const uint8_t* my = image.at(x, image.height - 1 - y);
                for (int i = 0; i < 3; ++i) {
                    // One level of difference is allowed because mirrored pixels are computed from
                    // different coordinates, and a value close to a rounding boundary may fall
                    // either way.
                    ASSERT_LE(std::abs(p[i] - mx[i]), 1)
                        << size << " left-right at " << x << "," << y << " channel " << i;
                    ASSERT_LE(std::abs(p[i] - my[i]), 1)
                        << size << " top-bottom at " << x << "," << y << " channel " << i;
                }
                lit += brightness(p) > 60 ? 1 : 0;
            }
        }
        // A black or empty picture is perfectly symmetric, so the test also needs a fair number of
        // pixels that are clearly lit.
        EXPECT_GT(lit, 500) << size;
    }
}

// Compares the PNG files byte for byte, not just their pixels. Nothing that changes between runs,
// such as the thread count or the time, may therefore be written into the file.
TEST_F(PreviewTest, ImageDoesNotDependOnTheThreadCount) {
    const std::vector<std::vector<std::string>> scenes = {
        {"--size", "200x170", "--samples", "5"},
        {"--layout", "cloth", "--size", "120x90", "--samples", "3"},
        {"--layout", "sphere", "--size", "97x61", "--samples", "7", "--light",
         "point:2,3,-4:#ffe0c0:1.5", "--light", "distant:-1,0,-1:0,0.3,1:0.7"},
    };
    for (const auto& scene : scenes) {
        // Set anew for each scene, as the pictures differ between scenes. The run with one thread
        // comes first and becomes the reference for 2, 7 and 16.
        std::string first;
        for (const char* threads : {"1", "2", "7", "16"}) {
            auto args = scene;
            args.insert(args.end(), {"--threads", threads});
            const std::string name = std::string("t") + threads + ".png";
            const Image image = render(args, name);
            // A render that wrote no file leaves the width at 0. Stopping here keeps an empty
            // string from being stored in `first`, where empty means that there is no reference
            // yet.
            ASSERT_GT(image.width, 0);
            const std::string bytes = slurp(file(name));
            if (first.empty()) {
                first = bytes;
            } else {
                // scene[1] is the second argument, "200x170", "cloth" or "sphere", which is enough
                // to name the scene in a failure.
                EXPECT_EQ(bytes, first) << "threads " << threads << " with " << scene[1];
            }
        }
    }
}

// Each case is run over an image already in place. The run must end with the expected status and
// one line on standard error, print nothing on standard output, leave the image as it was and add
// no file beside it.
TEST_F(PreviewTest, BadOptionsAreRejectedAndNothingIsWritten) {
    // These texts repeat the tool's messages word for word, so a change of wording there has to be
    // made here too. The limit is per side: 12000x12000 satisfies it but has 144000000 pixels, so
    // that case expects a different text.
    constexpr const char* kSizes = "WIDTHxHEIGHT, each a whole number from 8 to 16384";
    constexpr const char* kColours =
        "R,G,B with each channel from 0 to 1, or #RRGGBB in hexadecimal";
    // The nested brackets mean that a later field can be given only after all those before it. A
    // point light ends at FALLOFF, so "point:0,0,1:1,1,1:1:none:20" has one field too many and is
    // answered with this whole list.
    constexpr const char* kLights =
        "none, distant:DX,DY,DZ[:COLOUR[:INTENSITY]], point:X,Y,Z[:COLOUR[:INTENSITY[:FALLOFF]]] "
        "or spot:X,Y,Z:AX,AY,AZ[:COLOUR[:INTENSITY[:FALLOFF[:CONE[:EDGE]]]]]";
    // The distance has a gap between its two accepted forms: 0 frames the mesh, anything else must
    // be above 1, so 0.5 is rejected. In "30,20,0,200" the distance is fine and the field of view
    // of 200 is the fault.
    constexpr const char* kCamera =
        "AZ,EL[,DIST[,FOV]]: azimuth and elevation in degrees (-360 to 360, -90 to 90), "
        "distance in bounding radii (above 1 up to 1000, or 0 to frame the mesh) and field of "
        "view in degrees (1 to 150)";
    constexpr const char* kRoughness =
        "a number above 0 up to 100, or a range FIRST:LAST of two such numbers";
    // Builds the common form of the message: "--size", "7x10" and kSizes give "--size: '7x10' is
    // not valid; accepts WIDTHxHEIGHT, ...". The option is the long name even where the case uses
    // the short one, as with -s and -j.
    const auto invalid = [](const std::string& option, const std::string& value,
                            const std::string& accepts) {
        return option + ": '" + value + "' is not valid; accepts " + accepts;
    };
    // Status 2 goes with a rejected command line and 1 with a module file that cannot be loaded.
    // `says` is only the beginning of the line, so the module cases can stop before the loader's
    // own explanation.
    const struct {
        std::vector<std::string> args;
        std::string says; // how the one line on standard error starts, after the program name
        int status;
    } cases[] = {
        {{"--size", "0x10"}, invalid("--size", "0x10", kSizes), 2},
        {{"--size", "100"}, invalid("--size", "100", kSizes), 2},
        {{"--size", "100x-5"}, invalid("--size", "100x-5", kSizes), 2},
        {{"--size", "20000x10"}, invalid("--size", "20000x10", kSizes), 2},
        {{"-s", "20000x10"}, invalid("--size", "20000x10", kSizes), 2},
        {{"--size", "10x20000"}, invalid("--size", "10x20000", kSizes), 2},
        {{"--size", "7x10"}, invalid("--size", "7x10", kSizes), 2},
        {{"--size", "12000x12000"},
         invalid("--size", "12000x12000", "at most 100000000 pixels in all"),
         2},
        {{"--size=abcx10"}, invalid("--size", "abcx10", kSizes), 2},
        {{"--size="}, "--size: 1 required WxH missing", 2},
        {{"--layout", "cube"}, invalid("--layout", "cube", "swatches, sphere or cloth"), 2},
        {{"--grid", "0x3"},
         invalid("--grid", "0x3", "WIDTHxHEIGHT, each a whole number from 1 to 64"),
         2},
        {{"--layout", "sphere", "--grid", "2x2"}, "--grid: applies to the swatches layout only", 2},
        {{"--color", "1,1"}, invalid("--color", "1,1", kColours), 2},
        {{"--color", "1.5,0,0"}, invalid("--color", "1.5,0,0", kColours), 2},
        {{"--color", "nan,0,0"}, invalid("--color", "nan,0,0", kColours), 2},
        {{"--color", "0,inf,0"}, invalid("--color", "0,inf,0", kColours), 2},
        {{"--color", "0,0,-inf"}, invalid("--color", "0,0,-inf", kColours), 2},
        {{"--background", "0,nan,0"}, invalid("--background", "0,nan,0", kColours), 2},
        // The two spellings are one option, named by its first.
        {{"--colour", "#12345g"}, invalid("--color", "#12345g", kColours), 2},
        {{"--diffuse", "-1"}, invalid("--diffuse", "-1", "a number from 0 to 100"), 2},
        {{"--diffuse", "nan"}, invalid("--diffuse", "nan", "a number from 0 to 100"), 2},
        {{"--specular", "1e999"}, invalid("--specular", "1e999", "a number from 0 to 100"), 2},
        {{"--roughness", "0"}, invalid("--roughness", "0", kRoughness), 2},
        {{"--roughness", "0.1:0.2:0.3"}, invalid("--roughness", "0.1:0.2:0.3", kRoughness), 2},
        {{"--roughness", "0.1:"}, invalid("--roughness", "0.1:", kRoughness), 2},
        {{"--roughness", "nan"}, invalid("--roughness", "nan", kRoughness), 2},
        {{"--roughness", "0.1:inf"}, invalid("--roughness", "0.1:inf", kRoughness), 2},
        {{"--layout", "sphere", "--roughness", "0.1:0.5"},
         "--roughness: the sphere layout takes a single value, not a range",
         2},
        {{"--luminosity", "1.5"},
         invalid("--luminosity", "1.5",
                 "a number from 0 to 1, or a range FIRST:LAST of two such numbers"),
         2},
        {{"--luminosity", "nan"},
         invalid("--luminosity", "nan",
                 "a number from 0 to 1, or a range FIRST:LAST of two such numbers"),
         2},
        {{"--layout", "cloth", "--luminosity", "0:1"},
         "--luminosity: the cloth layout takes a single value, not a range",
         2},
        {{"--light", "spot:0,0,1"}, invalid("--light", "spot:0,0,1", kLights), 2},
        {{"--light", "spot:0,0,1:0,0,0"},
         invalid("--light", "spot:0,0,1:0,0,0",
                 "a spot light whose axis AX,AY,AZ is three numbers, not all zero"),
         2},
        {{"--light", "point:0,0,1:1,1,1:1:square"},
         invalid("--light", "point:0,0,1:1,1,1:1:square",
                 "a light falloff of none or inverse-square"),
         2},
        {{"--light", "point:0,0,1:1,1,1:1:none:20"},
         invalid("--light", "point:0,0,1:1,1,1:1:none:20", kLights),
         2},
        {{"--light", "spot:0,0,1:0,0,1:1,1,1:1:none:91"},
         invalid("--light", "spot:0,0,1:0,0,1:1,1,1:1:none:91",
                 "a spot cone half-angle from 0 to 90 degrees"),
         2},
        {{"--light", "spot:0,0,1:0,0,1:1,1,1:1:none:20:-1"},
         invalid("--light", "spot:0,0,1:0,0,1:1,1,1:1:none:20:-1",
                 "a spot edge width from 0 to 90 degrees"),
         2},
        {{"--light", "distant:0,0,1:1,1,1:1:inverse-square"},
         invalid("--light", "distant:0,0,1:1,1,1:1:inverse-square", kLights),
         2},
        {{"--light", "distant:0,0,0"},
         invalid("--light", "distant:0,0,0",
                 "a distant light whose direction DX,DY,DZ is not zero"),
         2},
        {{"--light", "distant:0,0"},
         invalid("--light", "distant:0,0", std::string(kLights) + "; X,Y,Z are three numbers"),
         2},
        {{"--light", "distant:nan,0,1"},
         invalid("--light", "distant:nan,0,1", std::string(kLights) + "; X,Y,Z are three numbers"),
         2},
        {{"--light", "point:0,inf,0"},
         invalid("--light", "point:0,inf,0", std::string(kLights) + "; X,Y,Z are three numbers"),
         2},
        {{"--light", "point:0,0,1:1,1,1:nan"},
         invalid("--light", "point:0,0,1:1,1,1:nan", "a light intensity from 0 to 1000"),
         2},
        {{"--light", "point:0,0,1:red"},
         invalid("--light", "point:0,0,1:red", std::string("a light colour ") + kColours),
         2},
        {{"--light", "point:0,0,1:1,1,1:-2"},
         invalid("--light", "point:0,0,1:1,1,1:-2", "a light intensity from 0 to 1000"),
         2},
        {{"--light", "distant:0,0,1", "distant:0,1,0"},
         "'distant:0,1,0' follows no option; see --help for the options accepted",
         2},
        {{"--camera", "30,20"}, "--camera: applies to --mesh only", 2},
        {{"--shadows", "off"}, "--shadows: applies to --mesh only", 2},
        {{"--colour", "from-file"}, "--color: from-file applies to --mesh only", 2},
        {{"--mesh", "m.obj", "--layout", "sphere"},
         "--layout: applies to the layouts, not to --mesh",
         2},
        {{"--mesh", "m.obj", "--grid", "2x2"}, "--grid: applies to the layouts, not to --mesh", 2},
        {{"--environment-lights", "8"}, "--environment-lights: applies to --environment only", 2},
        {{"--environment", "sky", "--environment-lights", "0"},
         invalid("--environment-lights", "0", "a whole number from 1 to 4096"),
         2},
        {{"--mesh", "m.obj", "--camera", "30"}, invalid("--camera", "30", kCamera), 2},
        {{"--mesh", "m.obj", "--camera", "30,95"}, invalid("--camera", "30,95", kCamera), 2},
        {{"--mesh", "m.obj", "--camera", "30,20,0.5"},
         invalid("--camera", "30,20,0.5", kCamera),
         2},
        {{"--mesh", "m.obj", "--camera", "30,20,0,200"},
         invalid("--camera", "30,20,0,200", kCamera),
         2},
        {{"--mesh", "m.obj", "--camera", "30,nan"}, invalid("--camera", "30,nan", kCamera), 2},
        {{"--mesh", "m.obj", "--shadows", "maybe"}, invalid("--shadows", "maybe", "on or off"), 2},
        {{"--exposure", "1", "--output", "out.exr"},
         "--exposure: applies to PNG output only; an EXR holds the shader's colour as it is",
         2},
        {{"--view", "srgb", "--output", "out.exr"},
         "--view: applies to PNG output only; an EXR holds the shader's colour as it is",
         2},
        {{"--background", "white"}, invalid("--background", "white", kColours), 2},
        {{"--samples", "0"}, invalid("--samples", "0", "a whole number from 1 to 4096"), 2},
        {{"--samples", "2.5"}, invalid("--samples", "2.5", "a whole number from 1 to 4096"), 2},
        {{"--threads", "0"}, invalid("--threads", "0", "a whole number from 1 to 1024"), 2},
        {{"--threads", "+4"}, invalid("--threads", "+4", "a whole number from 1 to 1024"), 2},
        {{"-j", "0"}, invalid("--threads", "0", "a whole number from 1 to 1024"), 2},
        {{"--labels", "yes"}, invalid("--labels", "yes", "on or off"), 2},
        {{"--samples"}, "--samples: 1 required N missing", 2},
        {{"--frobnicate", "1"},
         "--frobnicate: unknown option; see --help for the options accepted",
         2},
        {{"--frobnicate=1"},
         "--frobnicate: unknown option; see --help for the options accepted",
         2},
        {{"--module", "/nonexistent/korvanthisel.so"},
         "--module: cannot load module file '/nonexistent/korvanthisel.so': ",
         1},
        {{"-m", "/nonexistent/korvanthisel.so"},
         "--module: cannot load module file '/nonexistent/korvanthisel.so': ",
         1},
        {{"--output", "/nonexistent/folder/out.png"},
         "--output: folder '/nonexistent/folder' does not exist",
         2},
        {{"--output", "folder/"},
         invalid("--output", "folder/", "the path of a PNG or EXR file to write"),
         2},
        // A folder that exists is refused before the module is loaded, let alone run.
        {{"--output", dir_.string()},
         "--output: '" + dir_.string() + "' is a folder, not a file",
         2},
        {{"--module", "/nonexistent/korvanthisel.so", "--output", dir_.string()},
         "--output: '" + dir_.string() + "' is a folder, not a file",
         2},
    };
    // An image already in place must survive a rejected run untouched.
    const std::string keep = "an earlier image";
    for (const auto& c : cases) {
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before the tool starts. Writing it anew for each case keeps
        // one failure from spoiling the next.
        std::ofstream(file("out.png"), std::ios::binary) << keep;
        // The valid options come first and the case's own after them, because the last value of a
        // repeated option counts: "--size 40x30 --size 0x10" is judged by 0x10. It also leaves a
        // bare "--samples" at the very end, where its value is truly missing.
        std::vector<std::string> args = {"--output", file("out.png").string(), "--size", "40x30"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun result = run(args);
        // EXPECT rather than ASSERT, so one wrong message does not hide the results of the
        // remaining cases.
        EXPECT_EQ(result.status, c.status) << result.command << "\nsaid: " << result.err;
        // Searching backwards from position 0 can match only at position 0, which makes this a
        // test of how the line starts.
        EXPECT_EQ(result.err.rfind("korvanthisel-preview: " + c.says, 0), 0u)
            << result.command << "\nsaid:     " << result.err << "expected: " << c.says;
        // Exactly one newline means that the message is a single finished line, with no usage text
        // after it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
            << result.command << "\nsaid: " << result.err;
        EXPECT_EQ(result.out, "") << result.command;
        EXPECT_EQ(slurp(file("out.png")), keep) << result.command;
        // Also catches a temporary file that the tool might have put next to its output.
        EXPECT_EQ(leftovers(), std::vector<std::string>{"out.png"}) << result.command;
    }
    // A missing output stays missing.
    fs::remove(file("out.png"));
    // The value -3 looks like an option but has to be read as the value of --samples and rejected
    // as such.
    const ToolRun result = run({"--output", file("out.png").string(), "--samples", "-3"});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PreviewTest, HelpListsEveryOptionWithItsDefault) {
    for (const char* help : {"--help", "-h"}) {
        const ToolRun result = run({help});
        ASSERT_EQ(result.status, 0) << help;
        // Each option starts a line of the table, after its short form when it has one.
        for (const char* option :
             {"-s,--size WxH ", "--layout NAME ", "--grid CxR ", "--color,--colour COLOUR ",
              "--diffuse K ", "--specular K ", "--roughness V|A:B ", "--luminosity V|A:B ",
              "--light LIGHT ", "--background COLOUR ", "--samples N ", "-o,--output PATH ",
              "-j,--threads N ", "-m,--module PATH ", "--labels on|off ", "-h,--help ",
              "--version "}) {
            // The newline and two spaces require the option to begin its line, so a mention inside
            // a description does not count. The space at the end of each entry keeps it from
            // matching a longer name.
            EXPECT_NE(result.out.find(std::string("\n  ") + option), std::string::npos)
                << help << ": " << option << " missing from:\n"
                << result.out;
        }
        EXPECT_NE(result.out.find("[1000x900]"), std::string::npos) << help;
        // Every bound --size enforces, the pixel count's too.
        EXPECT_NE(result.out.find("8 to 16384 a side and at most\n"), std::string::npos) << help;
        // The text checked just before ends in a newline, so the place where the help wraps is
        // tested as well; rewording or rewrapping this entry means changing both strings.
        EXPECT_NE(result.out.find("100000000 pixels in all"), std::string::npos) << help;
        // The macro must be a string literal, as it is joined with the brackets when compiled. The
        // path the build gives the tests has to be the default shown by the tool.
        EXPECT_NE(result.out.find("[" KORVANTHISEL_MODULE_PATH "]"), std::string::npos) << help;
        EXPECT_EQ(result.err, "") << help;
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PreviewTest, VersionIsTheProjectsVersion) {
    // An output path is given as well, to show that --version ends the run before anything is
    // rendered.
    const ToolRun result = run({"--version", "--output", file("out.png").string()});
    EXPECT_EQ(result.status, 0);
    // Compares the whole of standard output, so any extra line fails.
    EXPECT_EQ(result.out, "korvanthisel-preview " KORVANTHISEL_VERSION "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PreviewTest, ShortFormsAndRepeatsMeanWhatTheLongFormsSay) {
    // Each line gives the same picture in another spelling; the last value of a repeated
    // option is the one that counts.
    const std::vector<std::vector<std::string>> spellings = {
        {"--size", "48x36", "--threads", "2", "--module", KORVANTHISEL_MODULE_PATH, "--output"},
        {"-s", "48x36", "-j", "2", "-m", KORVANTHISEL_MODULE_PATH, "-o"},
        {"--size=48x36", "--threads=2", "--module=" KORVANTHISEL_MODULE_PATH, "--output"},
        {"-s", "20x20", "--size", "48x36", "-j", "5", "--threads", "2", "-o"},
    };
    // Holds the file written by the first spelling; the other three must match it byte for byte.
    std::string first;
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        const std::string name = "s" + std::to_string(i) + ".png";
        std::vector<std::string> args = {"--samples", "2", "--labels", "off"};
        // Each spelling ends with --output or -o, still without a value. The path added next
        // becomes that value, so nothing may be put between the two.
        args.insert(args.end(), spellings[i].begin(), spellings[i].end());
        args.push_back(file(name).string());
        const ToolRun result = run(args);
        ASSERT_EQ(result.status, 0) << result.command << "\n" << result.err;
        // The size and thread count are checked in the summary because equal files alone would not
        // show them: four runs that ignored -j or --threads could still write the same picture. In
        // the last spelling they must be 48x36 and 2, not the earlier 20x20 and 5.
        EXPECT_NE(result.out.find("48 x 36 pixels"), std::string::npos) << result.command;
        EXPECT_NE(result.out.find("on 2 threads"), std::string::npos) << result.command;
        const std::string bytes = slurp(file(name));
        if (first.empty()) {
            first = bytes;
        } else {
            EXPECT_EQ(bytes, first) << result.command;
        }
    }
    Image image;
    ASSERT_TRUE(readPng(file("s0.png"), image));
    EXPECT_EQ(image.width, 48);
}

// Sends SIGINT at growing delays and accepts two outcomes: a successful run with a whole image, or
// an interrupted one with no image. Neither may leave another file in the folder.
TEST_F(PreviewTest, InterruptedRunLeavesACompleteImageOrNone) {
    // A render long enough to be caught at every stage: loading, shading, encoding.
    const std::vector<std::string> args = {
        "--size",    "2400x2000", "--samples", "2",
        "--threads", "2",         "--output",  file("big.png").string()};
    int interrupted = 0;
    // The delays count from the start of the process, so which stage each one hits depends on the
    // machine's speed. None of the checks relies on a given delay reaching a given stage.
    for (const int ms : {0, 5, 30, 100, 300, 600, 1000, 1300, 1500, 1700, 2000}) {
        const ToolRun result = run(args, std::chrono::milliseconds(ms));
        Image image;
        // The signal came too late to stop this run, so the file has to decode completely; readPng
        // returns false for one that is cut short.
        if (result.status == 0) {
            ASSERT_TRUE(readPng(file("big.png"), image)) << "after " << ms << " ms";
            EXPECT_EQ(image.width, 2400);
            // Removed so that the next delay starts from an empty folder. Otherwise an interrupted
            // run would be blamed for the image of this one.
            fs::remove(file("big.png"));
        } else {
            // With SIGINT being 2 this is 130. run() reports the same number for a tool killed by
            // the signal and for one that catches it, cleans up and exits with 130, so either
            // passes.
            EXPECT_EQ(result.status, 128 + SIGINT) << "after " << ms << " ms: " << result.err;
            EXPECT_FALSE(fs::exists(file("big.png"))) << "after " << ms << " ms";
            ++interrupted;
        }
        EXPECT_TRUE(leftovers().empty()) << "after " << ms << " ms";
    }
    // If every run had finished, the interrupted branch would not have been tested at all.
    EXPECT_GT(interrupted, 0);
}

// A small swatch sheet compared with the image kept in the source tree. The shading is plain
// IEEE double arithmetic, so on the same platform the image is the same to the bit; the
// tolerance of 2 levels in 255 per channel leaves room only for a last-bit difference of the
// platform's pow and log changing a rounding. To regenerate after an intended change:
//   korvanthisel-preview --size 96x80 --grid 3x2 --samples 4 --labels off
//                        --output tools/preview/tests/golden/swatches-96x80.png
// The second image has the header and the swatch labels on: a glyph drawn mirrored, shifted or
// in another colour moves whole dots of ink, far beyond the tolerance.
//   korvanthisel-preview --size 320x260 --grid 2x2 --samples 1
//                        --output tools/preview/tests/golden/swatches-labels-320x260.png
TEST_F(PreviewTest, SmallSwatchSheetMatchesTheGoldenImage) {
    constexpr int kTolerance = 2;
    const struct {
        std::vector<std::string> args;
        const char* golden;
    } cases[] = {
        {{"--size", "96x80", "--grid", "3x2", "--samples", "4", "--labels", "off"},
         "swatches-96x80.png"},
        {{"--size", "320x260", "--grid", "2x2", "--samples", "1"}, "swatches-labels-320x260.png"},
    };
    for (const auto& c : cases) {
        // Collected only for the failure messages, since render returns the image without the
        // command that made it.
        std::string command;
        for (const auto& arg : c.args) {
            command += " " + arg;
        }
        const Image image = render(c.args, "golden.png");
        Image golden;
        ASSERT_TRUE(readPng(std::string(KORVANTHISEL_GOLDEN_DIR "/") + c.golden, golden))
            << c.golden;
        // Both sizes must agree before the loop, which uses one index for the two pixel arrays and
        // takes its end from `image` alone.
        ASSERT_EQ(image.width, golden.width) << command;
        ASSERT_EQ(image.height, golden.height) << command;
        // `worst` decides the result; `differing` only tells the reader how widespread a failure
        // is. Differences of 0, 1 and 3 give a worst of 3 and one differing channel. Channels are
        // counted, not pixels, so one pixel can add up to three.
        int worst = 0;
        int differing = 0;
        for (std::size_t i = 0; i < image.rgb.size(); ++i) {
            // The bytes are subtracted as int, so 10 - 12 is -2 and counts as 2 instead of
            // wrapping round to 254.
            const int difference = std::abs(image.rgb[i] - golden.rgb[i]);
            worst = std::max(worst, difference);
            differing += difference > kTolerance ? 1 : 0;
        }
        EXPECT_LE(worst, kTolerance) << command << " against " << c.golden << ": " << differing
                                     << " channels off by more than " << kTolerance;
    }
}

} // namespace
