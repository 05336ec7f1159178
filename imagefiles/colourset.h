#pragma once
// Names of the three files of a colour image: the tag "(red)", "(grn)" or
// "(blu)" stands immediately before the extension dot of the file name.
#include <optional>
#include <string>
#include <string_view>

namespace nj::imagefiles {

inline constexpr std::string_view redTag = "(red)";
inline constexpr std::string_view greenTag = "(grn)";
inline constexpr std::string_view blueTag = "(blu)";

// m42.fit -> m42(red).fit. Only the file name is searched for the dot (a
// dot in a directory name does not count); a name without a dot gets the
// tag appended at its end.
std::string colourSetName(const std::string& path, std::string_view tag);

// Replaces the last colour tag in the file name by another:
// photo(grn).fit -> photo(red).fit. Empty when the file name has no tag.
std::optional<std::string> colourSetMember(const std::string& path, std::string_view tag);

// The "(red)" file of the set a path belongs to: "(grn)" and "(blu)" become
// "(red)". Empty when the file name carries no colour tag at all.
std::optional<std::string> colourSetRedPath(const std::string& path);

}  // namespace nj::imagefiles
