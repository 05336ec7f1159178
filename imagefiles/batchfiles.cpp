/*
 * Takes the input files for a batch run from a dialog and tests whether an output path would hit
 * one of them. Inputs and planned outputs go through the same path normalisation and are then
 * compared as strings, so both sides must keep using it.
 */
#include "imagefiles/batchfiles.h"

#include <filesystem>

#include "imagefiles/colourset.h"
#include "imagefiles/fitsheadercheck.h"

namespace nj::imagefiles {

namespace {

// For "dir(red)/a.fit" this gives 9, so a search from there misses the tag in the directory name.
std::size_t fileNameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// One spelling per file, so that "dir/./a.fit" and "dir/a.fit" compare equal.
std::string normalised(const std::string& path) {
    std::error_code error;
    // Unlike canonical, this accepts a path whose last parts do not exist yet, such as a new
    // output file.
    std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
    if (error) full = std::filesystem::absolute(path, error);
    return full.lexically_normal().string();
}

std::vector<std::string> writtenFiles(const std::string& output, bool colourImages) {
    if (!colourImages) return {output};
    return {colourSetName(output, redTag), colourSetName(output, greenTag),
            colourSetName(output, blueTag)};
}

}  // namespace

std::vector<std::string> chooseBatchFiles(host::FileDialogRequest request, host::Prompts& prompts,
                                          bool redFilesOnly) {
    request.multipleSelection = true;
    std::optional<std::vector<std::string>> chosen = prompts.openFileDialog(request);
    if (!chosen) return {};
    std::vector<std::string> paths = std::move(*chosen);
    // Filtering comes before the limit: of 250 chosen files with 80 red ones, all 80 stay and no
    // message appears.
    if (redFilesOnly) {
        std::erase_if(paths, [](const std::string& path) {
            return path.find(redTag, fileNameStart(path)) == std::string::npos;
        });
    }
    if (paths.size() > maxFitsBatchFiles) {
        // Files dropped without a word would look processed to the user.
        prompts.message(tooManyFilesText);
        paths.resize(maxFitsBatchFiles);
    }
    return paths;
}

SelectedInputs::SelectedInputs(const std::vector<std::string>& paths, bool colourImages) {
    for (const std::string& path : paths) {
        files_.insert(normalised(path));
        if (!colourImages) continue;
        // A path without a colour tag yields no members and stands only for itself.
        for (std::string_view tag : {redTag, greenTag, blueTag})
            if (auto member = colourSetMember(path, tag)) files_.insert(normalised(*member));
    }
}

std::optional<std::string> SelectedInputs::overwrittenBy(const std::string& output,
                                                         bool colourOutput) const {
    // The result is the first match, spelled as built from output rather than normalised.
    for (const std::string& target : writtenFiles(output, colourOutput))
        if (files_.count(normalised(target)) != 0) return target;
    return std::nullopt;
}

}  // namespace nj::imagefiles
