/*
 * Builds and swaps colour tags in paths by plain string work, without touching the disk. Matches
 * before the last slash are not used, so tags and dots in directory names stay as they are.
 */
#include "imagefiles/colourset.h"

namespace nj::imagefiles {

namespace {

std::size_t fileNameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string colourSetName(const std::string& path, std::string_view tag) {
    const std::size_t start = fileNameStart(path);
    const std::size_t dot = path.rfind('.');
    std::string name = path;
    if (dot == std::string::npos || dot < start) {
        name.append(tag);
    } else {
        name.insert(dot, tag);
    }
    return name;
}

std::optional<std::string> colourSetMember(const std::string& path, std::string_view tag) {
    const std::size_t start = fileNameStart(path);
    std::size_t found = std::string::npos;
    for (std::string_view any : {redTag, greenTag, blueTag}) {
        const std::size_t at = path.rfind(any);
        // The rightmost tag wins: in a(red)b(grn).fit it is (grn) that gets replaced.
        if (at != std::string::npos && at >= start && (found == std::string::npos || at > found)) {
            found = at;
        }
    }
    if (found == std::string::npos) return std::nullopt;
    std::string member = path;
    // All three tags have five characters, so the length of one fits whichever was found.
    member.replace(found, redTag.size(), tag);
    return member;
}

std::optional<std::string> colourSetRedPath(const std::string& path) {
    return colourSetMember(path, redTag);
}

}  // namespace nj::imagefiles
