/*
 * Seals passwords under a key kept in a vault and checks who can open them again. The first four
 * tests use an in-memory vault whose answers flag imitates one that cannot be reached; the others
 * exercise the file vault and the Secret Service vault. Sealing makes a key when none is found and
 * stores it in the first vault that answers, so a second protector given the same vaults can open
 * the result.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "app/settings/passwordprotector.h"
#include "app/settings/secretservicevault.h"
#include "tests/settings/settingstestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::app::settings {
namespace {

TEST(PasswordProtector, SealsAndOpensWithTheKeptKey) {
    test::MemoryVault vault;
    PasswordProtector protector({&vault});
    const auto sealed = protector.seal("Polaris");
    ASSERT_TRUE(sealed.has_value());
    ASSERT_TRUE(vault.key.has_value());
    const std::string bytes(sealed->begin(), sealed->end());
    EXPECT_EQ(bytes.find("Polaris"), std::string::npos);

    PasswordProtector later({&vault});
    EXPECT_EQ(later.open(*sealed), "Polaris");
    // Each seal is fresh, so equal passwords do not show as equal.
    EXPECT_NE(protector.seal("Polaris"), sealed);
}

TEST(PasswordProtector, RefusesAlteredOrForeignSeals) {
    test::MemoryVault vault;
    PasswordProtector protector({&vault});
    auto sealed = *protector.seal("Polaris");
    auto altered = sealed;
    // Flips one bit in the middle and keeps the length, so the refusal has to come from the
    // contents.
    altered[altered.size() / 2] ^= 1;
    EXPECT_FALSE(protector.open(altered).has_value());

    test::MemoryVault other;
    PasswordProtector stranger({&other});
    stranger.seal("x");  // makes its own key
    // Both protectors have a key by now, so this refusal comes from a wrong key, not a missing
    // one.
    EXPECT_FALSE(stranger.open(sealed).has_value());
    EXPECT_FALSE(protector.open(Bytes{1, 2, 3}).has_value());
}

TEST(PasswordProtector, OpensWithAKeyFromAnyVaultAndStoresInTheFirstThatAnswers) {
    test::MemoryVault first, second;
    first.answers = false;
    PasswordProtector offline({&first, &second});
    const auto sealed = *offline.seal("Deneb");
    EXPECT_FALSE(first.key.has_value());
    EXPECT_TRUE(second.key.has_value());

    first.answers = true;
    // A vault that answers but has no key must not end the search: the key is still in the second.
    first.key.reset();
    PasswordProtector online({&first, &second});
    EXPECT_EQ(online.open(sealed), "Deneb");
}

TEST(PasswordProtector, NoVaultMeansNoSeal) {
    test::MemoryVault vault;
    vault.answers = false;
    PasswordProtector protector({&vault});
    EXPECT_FALSE(protector.seal("Rigel").has_value());
}

TEST(FileKeyVault, KeepsTheKeyInAUserOnlyFile) {
    test::TempDir dir;
    FileKeyVault vault(dir.path() / "sub" / "password.key");
    EXPECT_FALSE(vault.loadKey().has_value());
    PasswordProtector protector({&vault});
    const auto sealed = *protector.seal("Altair");
    struct stat info {};
    ASSERT_EQ(::stat(vault.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ::chmod(vault.path().c_str(), 0644);
    // A new vault and protector have to fetch the key from the file; the mode must be back at 0600
    // once they have opened the seal.
    FileKeyVault again(vault.path());
    PasswordProtector later({&again});
    EXPECT_EQ(later.open(sealed), "Altair");
    ASSERT_EQ(::stat(vault.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a readable key file is tightened";
}

TEST(SecretServiceVault, AbsentServiceCountsAsNoAnswer) {
    const char* saved = getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copies the old address because setenv may invalidate the pointer from getenv; saved is later
    // tested for null only. The checks below are EXPECT, so a failure still reaches the restore.
    const std::string previous = saved ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/nightjar-test-bus", 1);
    SecretServiceVault vault(1000);
    EXPECT_FALSE(vault.loadKey().has_value());
    EXPECT_FALSE(vault.answered());
    EXPECT_FALSE(vault.storeKey(Bytes(32, 7)));
    if (saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace nj::app::settings
