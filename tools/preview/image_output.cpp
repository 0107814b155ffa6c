/*
 * Saves a rendered picture as an 8-bit RGB PNG or a four-channel float OpenEXR image so that the
 * target path gets either a complete image or no change. Both public writers hand an encoder to
 * one shared routine, which creates a hidden temporary file beside the target, runs the encoder,
 * flushes to disk and renames. Encoders poll the shared stop flag before each row, and their 0, 1
 * or -1 becomes Written, Stopped or Failed. The error text is filled only on failure.
 * checkWritable is a separate test of the path that creates nothing.
 */
#include "tools/preview/image_output.h"

#include <png.h>

#include <OpenImageIO/imageio.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace preview {

namespace {

// The folder part of a path: "out/a.png" gives "out", "/a.png" gives "/" and a bare "a.png" gives
// ".", so the result is never empty for these forms.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// libpng reports errors by calling this and then jumping back to the setjmp in encode().
void onPngError(png_structp png, png_const_charp message) {
    // The error pointer is the `message` buffer given to png_create_write_struct, so its size must
    // stay at least the 256 bytes written here.
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, 256, "%s", message);
    png_longjmp(png, 1);
}

// Drops warnings; with a null handler libpng would print them to stderr.
void onPngWarning(png_structp, png_const_charp) {}

// Encodes the picture into `file`. Kept free of objects with destructors, since libpng's
// error path leaves it through longjmp. Returns 0 when done, 1 when stopped, -1 on error.
int encode(FILE* file, const Picture& picture, const std::atomic<int>& stop, char* message) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, message, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(message, 256, "out of memory");
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(message, 256, "out of memory");
        return -1;
    }
    // Volatile because it changes after setjmp: a plain local changed that way has an
    // indeterminate value once longjmp returns.
    volatile int result = 0;
    // A libpng error in any call below lands here with a nonzero value, so this must come before
    // them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Three bytes a pixel: at width 1920 a row takes 5760 bytes and row 2 starts at byte 11520.
    // The product is taken in size_t so that large pictures don't overflow int.
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        if (stop.load(std::memory_order_relaxed) != 0) {
            result = 1;
            break;
        }
        png_write_row(png, picture.rgb.data() + static_cast<std::size_t>(y) * stride);
    }
    // A stopped picture lacks rows, so it is left without an ending; the caller deletes it.
    if (result == 0) {
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return result;
}

// Opens a new file beside `path` that no one else uses; its name starts with a dot so that
// it stays out of the way while it exists.
int openTemporary(const std::string& path, std::string& temporary) {
    const std::string folder = folderOf(path);
    // For "out/a.png" in process 42 the first name tried is "out/.a.png.42-0.tmp". The root folder
    // is dropped here to avoid a double slash.
    const std::string prefix = (folder == "/" ? "" : folder) + "/." + baseOf(path) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = prefix + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        // O_EXCL makes open fail if the name exists, so another writer's file is never reused.
        // Only that failure moves on to the next number; others return at once with errno set for
        // the caller.
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Writes through `encode` into a new temporary file beside `path` and renames it into place.
// `encode` gets the open file and its name, and returns 0 when done, 1 when stopped, or -1 with
// a reason in `message`.
WriteResult writeAtomically(const std::string& path, const std::atomic<int>& stop,
                            std::string& error,
                            const std::function<int(FILE*, const std::string&, char*)>& encode) {
    std::string temporary;
    const int fd = openTemporary(path, temporary);
    if (fd < 0) {
        error = "cannot create a file in '" + folderOf(path) + "': " + std::strerror(errno);
        return WriteResult::Failed;
    }
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = std::string("cannot write '") + temporary + "': " + std::strerror(errno);
        // The stream takes over the descriptor only when fdopen succeeds, so here it still has to
        // be closed by hand.
        close(fd);
        unlink(temporary.c_str());
        return WriteResult::Failed;
    }
    char message[256] = {};
    const int encoded = encode(file, temporary, message);
    // Everything must be on disk before the rename makes it the image.
    const bool flushed = encoded == 0 && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // Saved at once, since fclose may overwrite errno before the message is built.
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    // A stop raised after the last row still discards the finished file, but an encoder error is
    // reported as a failure even when stop is set.
    if (encoded == 1 || (encoded == 0 && stop.load() != 0)) {
        unlink(temporary.c_str());
        return WriteResult::Stopped;
    }
    // The encoder's own message comes first, then the saved errno if flushing failed, then the one
    // left by fclose.
    if (encoded != 0 || !flushed || !closed) {
        error = "cannot write '" + path + "': " +
                (encoded != 0 ? std::string(message) : std::strerror(flushed ? errno : flushError));
        unlink(temporary.c_str());
        return WriteResult::Failed;
    }
    // Both names are in the same folder, so the rename replaces an existing image in one step.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename the finished image to '" + path + "': " + std::strerror(errno);
        unlink(temporary.c_str());
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

// Writes the linear image to the file named `name` through OpenImageIO; as encode() returns.
int encodeExr(const std::string& name, const Picture& picture, const std::atomic<int>& stop,
              char* message) {
    auto out = OIIO::ImageOutput::create("openexr");
    if (!out) {
        std::snprintf(message, 256, "OpenImageIO cannot write OpenEXR files");
        return -1;
    }
    OIIO::ImageSpec header(picture.width, picture.height, 4, OIIO::TypeDesc::FLOAT);
    header.channelnames = {"R", "G", "B", "A"};
    header.alpha_channel = 3;
    header.attribute("compression", "zip");
    if (!out->open(name, header)) {
        std::snprintf(message, 256, "%s", out->geterror().substr(0, 200).c_str());
        return -1;
    }
    // Counted in floats, not bytes: four a pixel, so 7680 for a width of 1920.
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y) {
        if (stop.load(std::memory_order_relaxed) != 0) {
            out->close();
            return 1;
        }
        if (!out->write_scanline(y, 0, OIIO::TypeDesc::FLOAT,
                                 picture.linear.data() + static_cast<std::size_t>(y) * stride)) {
            std::snprintf(message, 256, "%s", out->geterror().substr(0, 200).c_str());
            out->close();
            return -1;
        }
    }
    // Closing can still write data, so its failure counts as a failed image.
    if (!out->close()) {
        std::snprintf(message, 256, "%s", out->geterror().substr(0, 200).c_str());
        return -1;
    }
    return 0;
}

} // namespace

// A target that doesn't exist yet passes, and an existing file's own permissions aren't looked at:
// the new image is created in the folder and renamed over it, so the folder's write permission is
// what counts.
bool checkWritable(const std::string& path, std::string& error) {
    struct stat target {};
    if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        error = "'" + path + "' is a folder, not a file";
        return false;
    }
    const std::string folder = folderOf(path);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "folder '" + folder + "' does not exist";
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        error = "folder '" + folder + "' is not writable";
        return false;
    }
    return true;
}

WriteResult writePng(const std::string& path, const Picture& picture, const std::atomic<int>& stop,
                     std::string& error) {
    return writeAtomically(path, stop, error, [&](FILE* file, const std::string&, char* message) {
        return encode(file, picture, stop, message);
    });
}

WriteResult writeExr(const std::string& path, const Picture& picture, const std::atomic<int>& stop,
                     std::string& error) {
    // The encoder opens the temporary file by name, leaving the stream unused; the stream still
    // serves for the flush and close afterwards.
    return writeAtomically(path, stop, error,
                           [&](FILE*, const std::string& temporary, char* message) {
                               return encodeExr(temporary, picture, stop, message);
                           });
}

} // namespace preview
