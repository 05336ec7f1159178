// The per-machine settings file. Whatever a damaged file gives, the text we
// write for it must read back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/settings/settingsfile.h"
#include "fuzz/fuzzinputfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nj::app::settings;
    static nj::fuzz::FuzzInputFile file(".conf");
    const SettingsFileRead first = readSettingsFile(file.write(data, size));

    const std::string text = settingsFileText(first.contents);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const SettingsFileRead again = readSettingsFile(file.write(bytes, text.size()));
    if (!again.problems.empty() || settingsFileText(again.contents) != text) {
        std::fprintf(stderr, "settings text does not read back:\n%s\n", text.c_str());
        std::abort();
    }
    return 0;
}
