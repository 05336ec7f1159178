#pragma once
// The value forms of the settings store: the four of the per-machine store
// and a byte string for values kept only in protected form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nj::app::settings {

using Bytes = std::vector<std::uint8_t>;

// Order matches the alternatives of Value.
enum class ValueForm { integer = 0, real = 1, single = 2, text = 3, binary = 4 };

using Value = std::variant<std::int32_t, double, float, std::string, Bytes>;

inline ValueForm formOf(const Value& value) {
    return static_cast<ValueForm>(value.index());
}

// "int", "double", "float", "text", "binary": the words used in the file.
std::string_view formName(ValueForm form);
std::optional<ValueForm> parseFormName(std::string_view word);

// Value text as kept in the file, and back; nullopt when the text is not a
// valid value of that form (out of range, bad escape, odd hex digits...).
std::string encodeValue(const Value& value);
std::optional<Value> decodeValue(ValueForm form, std::string_view text);

std::string toHex(const Bytes& bytes);
std::optional<Bytes> fromHex(std::string_view text);

}  // namespace nj::app::settings
