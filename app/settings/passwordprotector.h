#pragma once
// Seals the FTP password with AES-256-GCM under a random key that a key
// vault keeps, so that neither the settings file nor a configuration file
// ever holds it in the clear.
#include <optional>
#include <string>
#include <vector>

#include "app/settings/keyvault.h"
#include "app/settings/secretservicevault.h"
#include "app/settings/settingsvalue.h"

namespace nj::app::settings {

class PasswordProtector {
  public:
    // Vaults in order of preference: the first that answers keeps a new key;
    // keys found in any of them open sealed passwords.
    explicit PasswordProtector(std::vector<KeyVault*> vaults);

    // nullopt when no vault can keep a key.
    std::optional<Bytes> seal(const std::string& password);
    // nullopt when no known key opens it or it was altered.
    std::optional<std::string> open(const Bytes& sealed);

  private:
    void loadKeys();

    std::vector<KeyVault*> vaults_;
    std::vector<Bytes> keys_;
    bool loaded_ = false;
};

// The protector the program uses: the secret service first, then the
// user-only key file beside the settings.
class DefaultPasswordProtection {
  public:
    DefaultPasswordProtection();
    PasswordProtector& protector() { return protector_; }

  private:
    SecretServiceVault secretService_;
    FileKeyVault keyFile_;
    PasswordProtector protector_;
};

}  // namespace nj::app::settings
