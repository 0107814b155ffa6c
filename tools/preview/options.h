// The preview tool's command line: every option read into the options the renderer takes.
// Every value is checked here, before anything is loaded or written.
#pragma once

#include <string>

#include "render/options.h"

namespace preview {

enum class ParseResult { Run, Print, Invalid };

// Reads argv into `options`, which starts from the defaults above with `module` set to the
// default module file. Returns Run with the options filled in; Print, for --help and
// --version, with what to show on standard output in `text`; or Invalid, for a bad option,
// with a one-line message in `text` that names the option and says what it accepts.
ParseResult parseOptions(int argc, char** argv, Options& options, std::string& text);

} // namespace preview
