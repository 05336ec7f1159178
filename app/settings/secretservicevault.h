#pragma once
// The key kept by the desktop's secret service (GNOME Keyring, KWallet...)
// through libsecret. A service that does not answer within the time-out
// counts as absent for the rest of the run.
#include "app/settings/keyvault.h"

namespace nj::app::settings {

class SecretServiceVault : public KeyVault {
  public:
    explicit SecretServiceVault(int timeoutMs = 2000) : timeoutMs_(timeoutMs) {}
    std::optional<Bytes> loadKey() override;
    bool storeKey(const Bytes& key) override;
    // False once the service failed to answer.
    bool answered() const { return !silent_; }

  private:
    int timeoutMs_;
    bool silent_ = false;
};

}  // namespace nj::app::settings
