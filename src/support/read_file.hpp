// Reading an input file whole.
#pragma once

#include <string>

namespace tally {

// The contents of the file at `path`. A file that cannot be opened throws
// SysError("PATH: <reason>") (for example "f.c: Permission denied"); one
// that opens but cannot be read throws SysError("<reason>") (for example
// "Is a directory" for a directory).
std::string read_file(const std::string& path);

}  // namespace tally
