/*
 * Keeps the key as one line of hex in a file, written through replaceFileAtomically with mode
 * 0600. A missing file and undecodable text both count as no key.
 */
#include "app/settings/keyvault.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "app/settings/settingsfile.h"

namespace nj::app::settings {

std::optional<Bytes> FileKeyVault::loadKey() {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return std::nullopt;
    // A key others could read protects nothing; tighten it rather than use it as is.
    if ((info.st_mode & 077) != 0) ::chmod(path_.c_str(), 0600);
    std::ifstream in(path_, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Cutting at the first line break drops the one storeKey adds; without any, the whole text is
    // taken.
    auto key = fromHex(text.substr(0, text.find('\n')));
    if (!key || key->empty()) return std::nullopt;
    return key;
}

bool FileKeyVault::storeKey(const Bytes& key) {
    std::error_code ignored;
    std::filesystem::create_directories(path_.parent_path(), ignored);
    return replaceFileAtomically(path_, toHex(key) + "\n", 0600);
}

std::filesystem::path defaultKeyFilePath() {
    return settingsDirectory() / "password.key";
}

}  // namespace nj::app::settings
