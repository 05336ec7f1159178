#pragma once
// Places that can keep the key which protects the FTP password: the desktop's
// secret service, or a file only the user can read.
#include <filesystem>
#include <optional>

#include "app/settings/settingsvalue.h"

namespace nj::app::settings {

class KeyVault {
  public:
    virtual ~KeyVault() = default;
    // The stored key; nullopt when there is none or the vault does not answer.
    virtual std::optional<Bytes> loadKey() = 0;
    // False when the vault cannot keep it.
    virtual bool storeKey(const Bytes& key) = 0;
};

// A user-only (0600) file. Protects the key no better than the file's
// permissions do: anyone who can read the user's files can read it.
class FileKeyVault : public KeyVault {
  public:
    explicit FileKeyVault(std::filesystem::path path) : path_(std::move(path)) {}
    std::optional<Bytes> loadKey() override;
    bool storeKey(const Bytes& key) override;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The key file beside the settings file.
std::filesystem::path defaultKeyFilePath();

}  // namespace nj::app::settings
