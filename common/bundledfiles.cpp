/*
 * Looks for data files relative to the executable's resolved path, trying the installed layout
 * first and reporting failure only as an empty string.
 */
#include "common/bundledfiles.h"

#include <filesystem>

namespace nj::common {

std::string bundledFilePath(const std::string& name) {
    namespace fs = std::filesystem;
    // With an error_code, file system failures do not throw.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const fs::path folder = program.parent_path();
    for (const fs::path& candidate : {folder / ".." / "share" / "nightjar" / name, folder / name})
        if (fs::is_regular_file(candidate, error))
            return fs::weakly_canonical(candidate, error).string();
    return {};
}

}  // namespace nj::common
