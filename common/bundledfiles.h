#pragma once
// Files installed with the program (the raw colour matrices), found from
// the running program's own place, without Qt.
#include <string>

namespace nj::common {

// The path of a bundled file ("matrices/RGGB.mix"): in ../share/nightjar
// beside the folder of the running program (the installed layout, which the
// build tree has too), else beside the program. Empty when neither exists.
std::string bundledFilePath(const std::string& name);

}  // namespace nj::common
