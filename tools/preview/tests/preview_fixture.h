// The preview tool's test fixture: a temporary folder, the built program run in it as a user
// runs it, and its PNG images read back with libpng.
#pragma once

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace preview_test {

namespace fs = std::filesystem;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                                3;
    }
};

// Reads a PNG as 8-bit RGB; false when the file is missing or not a whole PNG.
inline bool readPng(const fs::path& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ToolRun {
    int status = -1; // exit status, or 128 + signal when killed by one
    std::string out;
    std::string err;
    std::string command;
};

class PreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvanthisel-preview-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path file(const std::string& name) const { return dir_ / name; }

    // Everything in the test folder but the captured output of runs.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout" && name != "stderr") {
                names.push_back(name);
            }
        }
        return names;
    }

    // The tool's command line: its path, then `args`.
    static std::vector<std::string> toolArgv(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {KORVANTHISEL_PREVIEW_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // The null-terminated argument vector posix_spawn takes; valid while `argv` lives.
    static std::vector<char*> pointersTo(std::vector<std::string>& argv) {
        std::vector<char*> pointers;
        for (auto& arg : argv) {
            pointers.push_back(arg.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    // Starts the tool; when `signalAfter` is set, sends SIGINT that long after the start.
    ToolRun run(const std::vector<std::string>& args,
                std::chrono::milliseconds signalAfter = std::chrono::milliseconds(-1)) const {
        ToolRun result;
        std::vector<std::string> argv = toolArgv(args);
        for (const auto& arg : argv) {
            result.command += (result.command.empty() ? "" : " ") + arg;
        }
        std::vector<char*> pointers = pointersTo(argv);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = file("stdout").string();
        const std::string err = file("stderr").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << pointers[0];
            return result;
        }
        if (signalAfter.count() >= 0) {
            std::this_thread::sleep_for(signalAfter);
            kill(pid, SIGINT);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    // Runs the tool with its standard error on a pseudo-terminal and returns what appeared
    // there; standard output goes to the "stdout" file as for run().
    std::string runOnTerminal(const std::vector<std::string>& args) const {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return "";
        }
        const std::string terminal = ptsname(master);
        std::vector<std::string> argv = toolArgv(args);
        std::vector<char*> pointers = pointersTo(argv);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = file("stdout").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_addclose(&actions, master);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        std::string seen;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << pointers[0];
            close(master);
            return seen;
        }
        // Drain the terminal until the program is gone and nothing more comes.
        int status = 0;
        bool exited = false;
        while (true) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN) != 0) {
                char buffer[512];
                const ssize_t got = read(master, buffer, sizeof(buffer));
                if (got > 0) {
                    seen.append(buffer, static_cast<std::size_t>(got));
                    continue;
                }
            }
            if (exited) {
                break;
            }
            exited = waitpid(pid, &status, WNOHANG) == pid;
        }
        close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
        return seen;
    }

    // Runs the tool to `name` and reads the image back.
    Image render(const std::vector<std::string>& args, const std::string& name = "out.png") const {
        std::vector<std::string> all = args;
        all.push_back("--output=" + file(name).string());
        const ToolRun result = run(all);
        Image image;
        EXPECT_EQ(result.status, 0) << result.command << "\n" << result.err;
        EXPECT_TRUE(readPng(file(name), image)) << result.command;
        return image;
    }

    fs::path dir_;
};

} // namespace preview_test
