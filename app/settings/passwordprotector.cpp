/*
 * Seals and opens the password with AES-256-GCM through libgcrypt. Keys come from the vaults, are
 * fetched on first use and then stay in memory in vault order. Sealing uses the first key and
 * makes one if there is none; opening tries each in turn. A sealed value is magic, nonce,
 * encrypted text and tag, so 8 characters give 4 + 12 + 8 + 16 = 40 bytes.
 */
#include "app/settings/passwordprotector.h"

#include <gcrypt.h>

#include <cstring>

namespace nj::app::settings {

namespace {

constexpr std::uint8_t magic[4] = {'N', 'J', 'P', '1'};
constexpr std::size_t keySize = 32;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;
constexpr char associated[] = "Nightjar FTP password";

void initialiseGcrypt() {
    static const bool done = [] {
        // Another library in the process may have set libgcrypt up already. Otherwise the version
        // check has to come before the other calls.
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    (void)done;
}

// Encrypts or decrypts in place; with decrypt the tag is checked.
bool runGcm(const Bytes& key, const std::uint8_t* nonce, std::uint8_t* data, std::size_t size,
            std::uint8_t* tag, bool encrypt) {
    initialiseGcrypt();
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) != 0) return false;
    bool ok = gcry_cipher_setkey(cipher, key.data(), key.size()) == 0 &&
              gcry_cipher_setiv(cipher, nonce, nonceSize) == 0 &&
              gcry_cipher_authenticate(cipher, associated, sizeof associated - 1) == 0;
    if (ok) {
        gcry_cipher_final(cipher);
        ok = encrypt ? gcry_cipher_encrypt(cipher, data, size, nullptr, 0) == 0
                     : gcry_cipher_decrypt(cipher, data, size, nullptr, 0) == 0;
    }
    // After decryption the data counts only if the tag matches; a wrong key shows up here.
    if (ok) {
        ok = encrypt ? gcry_cipher_gettag(cipher, tag, tagSize) == 0
                     : gcry_cipher_checktag(cipher, tag, tagSize) == 0;
    }
    gcry_cipher_close(cipher);
    return ok;
}

}  // namespace

PasswordProtector::PasswordProtector(std::vector<KeyVault*> vaults) : vaults_(std::move(vaults)) {}

void PasswordProtector::loadKeys() {
    if (loaded_) return;
    // Set before asking, so a vault that has no key, or is slow to say so, is asked only once.
    loaded_ = true;
    for (auto* vault : vaults_) {
        auto key = vault->loadKey();
        if (key && key->size() == keySize) keys_.push_back(std::move(*key));
    }
}

std::optional<Bytes> PasswordProtector::seal(const std::string& password) {
    loadKeys();
    if (keys_.empty()) {
        initialiseGcrypt();
        Bytes key(keySize);
        gcry_randomize(key.data(), key.size(), GCRY_STRONG_RANDOM);
        for (auto* vault : vaults_) {
            // A new key is used only once a vault has kept it, as a password sealed under a lost
            // key could never be opened again.
            if (vault->storeKey(key)) {
                keys_.push_back(std::move(key));
                break;
            }
        }
        if (keys_.empty()) return std::nullopt;
    }
    Bytes sealed(std::begin(magic), std::end(magic));
    sealed.resize(sizeof magic + nonceSize);
    gcry_create_nonce(sealed.data() + sizeof magic, nonceSize);
    const std::size_t textAt = sealed.size();
    sealed.insert(sealed.end(), password.begin(), password.end());
    sealed.resize(sealed.size() + tagSize);
    if (!runGcm(keys_.front(), sealed.data() + sizeof magic, sealed.data() + textAt,
                password.size(), sealed.data() + textAt + password.size(), true)) {
        return std::nullopt;
    }
    return sealed;
}

std::optional<std::string> PasswordProtector::open(const Bytes& sealed) {
    // This also keeps the unsigned subtraction below from wrapping.
    if (sealed.size() < sizeof magic + nonceSize + tagSize ||
        std::memcmp(sealed.data(), magic, sizeof magic) != 0) {
        return std::nullopt;
    }
    loadKeys();
    const std::size_t textAt = sizeof magic + nonceSize;
    const std::size_t size = sealed.size() - textAt - tagSize;
    for (const auto& key : keys_) {
        // Decryption overwrites its buffer even with a wrong key, so each try needs a fresh copy.
        Bytes work = sealed;
        if (runGcm(key, work.data() + sizeof magic, work.data() + textAt, size,
                   work.data() + textAt + size, false)) {
            return std::string(work.begin() + textAt, work.begin() + textAt + size);
        }
    }
    return std::nullopt;
}

// The protector holds plain pointers to both vaults, which are declared before it and so outlive
// it.
DefaultPasswordProtection::DefaultPasswordProtection()
    : keyFile_(defaultKeyFilePath()), protector_({&secretService_, &keyFile_}) {}

}  // namespace nj::app::settings
