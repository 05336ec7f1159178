/*
 * Checks that a batch of FITS files has readable headers and one common size, and collects their
 * paths and, on request, exposure times. Each candidate's cards are read up to END, with the size
 * cards gathered on the way, and its size is then compared with that of the first accepted file.
 * The first failure ends the run; paths accepted before it stay in the result, so the code has to
 * be looked at first.
 */
#include "imagefiles/fitsheadercheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "imagefiles/colourset.h"
#include "imagefiles/fitsheaderscan.h"

namespace nj::imagefiles {

namespace {

// unique_ptr does not call its deleter for a null pointer, so fclose gets only open files.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The last tag must come after the last slash, so a tag in a directory name does not count.
bool isRedMember(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t at = path.rfind(redTag);
    return at != std::string::npos && (slash == std::string::npos || at > slash);
}

struct FileHeader {
    int code = 0;
    FitsGeometry geometry;
    bool hasExposure = false;
    double exposure = 0;
};

FileHeader readHeader(const std::string& path, bool requireExposure) {
    FileHeader header;
    struct stat info {};
    std::unique_ptr<std::FILE, FileCloser> file;
    // Testing the type first avoids fopen on a pipe, which could block. A path that is missing,
    // not a regular file or cannot be opened gets the same code as a header without END.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        file.reset(std::fopen(path.c_str(), "rb"));
    }
    if (!file) {
        header.code = fitsNoEnd;
        return header;
    }
    FitsCardReader cards(file.get());
    FitsCardText card;
    for (;;) {
        if (!cards.next(card)) {
            header.code = fitsNoEnd;
            return header;
        }
        if (card.isEnd()) break;
        header.code = testSizeCard(card, header.geometry);
        if (header.code != fitsOk) return header;
        if (requireExposure && card.startsWith("EXPTIME")) {
            float exposure = 0;
            if (std::sscanf(card.text, "EXPTIME = %f", &exposure) == 1) {
                header.hasExposure = true;
                header.exposure = exposure;
            } else {
                // A later EXPTIME card overrides an earlier one, so an unreadable last card counts
                // as no exposure.
                header.hasExposure = false;
            }
        }
    }
    // Missing cards can be noticed only once END is reached. A missing exposure shares its code
    // with a size mismatch.
    if (!header.geometry.hasWidth)
        header.code = fitsBadNaxis1;
    else if (!header.geometry.hasHeight)
        header.code = fitsBadNaxis2;
    else if (requireExposure && !header.hasExposure)
        header.code = fitsSizeMismatch;
    return header;
}

}  // namespace

FitsHeaderCheck checkFitsHeader(const std::vector<std::string>& paths, bool colourImages,
                                bool requireExposure) {
    FitsHeaderCheck result;
    // Paths beyond the limit are ignored without an error, and skipped non-red files count towards
    // it.
    const std::size_t count = std::min(paths.size(), maxFitsBatchFiles);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& path = paths[i];
        if (colourImages && !isRedMember(path)) continue;
        const FileHeader header = readHeader(path, requireExposure);
        if (header.code != fitsOk) {
            result.code = header.code;
            return result;
        }
        // The first accepted file sets the size: after 1392 x 1040, a file of 1392 x 1039 stops
        // the batch.
        if (result.paths.empty()) {
            result.width = header.geometry.width;
            result.height = header.geometry.height;
        } else if (header.geometry.width != result.width ||
                   header.geometry.height != result.height) {
            result.code = requireExposure ? fitsLogSizeMismatch : fitsSizeMismatch;
            return result;
        }
        result.paths.push_back(path);
        // Added together with the path, so exposures[i] belongs to paths[i].
        if (requireExposure) result.exposures.push_back(header.exposure);
    }
    // Reached with an empty list, or in colour mode when no name carries the red tag.
    if (result.paths.empty()) result.code = fitsNoFiles;
    return result;
}

}  // namespace nj::imagefiles
