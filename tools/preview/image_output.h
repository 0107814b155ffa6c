// Writing the picture as a PNG file (through libpng) or a linear float EXR (through
// OpenImageIO), all or nothing: the image goes to a temporary file in the
// same folder, which is renamed over the target only once it is complete and on disk.
#pragma once

#include <atomic>
#include <string>

#include "render/renderer.h"

namespace preview {

enum class WriteResult { Written, Stopped, Failed };

// Writes `picture` to `path`. Gives up, removing the temporary file, when `stop` becomes
// non-zero before the rename (Stopped) or when anything fails (Failed, with a one-line reason
// in `error`). In neither case is `path` touched.
WriteResult writePng(const std::string& path, const Picture& picture, const std::atomic<int>& stop,
                     std::string& error);

// Writes the picture's linear float image (red, green, blue and alpha coverage) to `path` as
// an OpenEXR file, with the same guarantees as writePng.
WriteResult writeExr(const std::string& path, const Picture& picture, const std::atomic<int>& stop,
                     std::string& error);

// Checks that `path` could be written: its folder exists and is writable, and it is not
// itself a folder. Returns false with a one-line reason in `error`.
bool checkWritable(const std::string& path, std::string& error);

} // namespace preview
