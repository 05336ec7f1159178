#pragma once
// Mount command templates: text in which "~" separates the messages sent one
// after the other and a backslash followed by two hexadecimal digits stands
// for one byte ("T\00" is 0x54 0x00), so that a table of texts can hold the
// byte messages of every command set.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nj::guiding {

using MountMessage = std::vector<std::uint8_t>;

// The bytes of one message: "\hh" with exactly two hexadecimal digits is
// one byte; every other character, a lone backslash included, is itself.
MountMessage decodeMountMessage(std::string_view message);

// The messages of a template in order, split at every "~"; empty ones stay
// in the list (they are sent as nothing).
std::vector<std::string_view> splitMountTemplate(std::string_view commandTemplate);

// Writes bytes in the template notation: printable characters other than
// "\" and "~" as themselves, every other byte as "\hh" (upper case).
std::string encodeMountBytes(const MountMessage& bytes);

}  // namespace nj::guiding
