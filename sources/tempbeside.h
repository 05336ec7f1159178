#pragma once
// Video files are written under a hidden temporary name beside their target
// and put in its place only when finished, so a failed recording never leaves
// a broken file under the name, nor harms the file that had it before.
#include <string>

namespace nj::sources {

// Opens a new file beside the target (".nightjar-<pid>-<n><suffix>") for
// writing; -1 with errno set when none can be made. name gets its path.
int createTemporaryBeside(const std::string& target, const std::string& suffix, std::string& name);

// Flushes fd to disk and renames the temporary to the target: over it when
// replaceExisting (keeping the old file's permissions), otherwise only when
// the name is still free (errno EEXIST when not).
bool moveIntoPlace(int fd, const std::string& temporary, const std::string& target,
                   bool replaceExisting);

}  // namespace nj::sources
