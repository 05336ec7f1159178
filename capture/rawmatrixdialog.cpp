/*
 * Moves a raw colour matrix between the dialog's grid and .mix files and reorders it for a shifted
 * mosaic. Loading and saving share one file request, which each then narrows, pass the grid to the
 * file reader or writer, and turn its false into a message. The Bayer buttons skip the file dialog
 * and look their file up among the bundled ones. The swaps act on whatever the grid holds at that
 * moment.
 */
#include "capture/rawmatrixdialog.h"

#include "capture/rawmatrix.h"
#include "capture/rawmatrixfile.h"
#include "common/bundledfiles.h"
#include "common/textformat.h"

namespace nj::capture {

namespace {

constexpr const char* openFailedText = "The file %s could not be opened";
constexpr const char* writeFailedText = "There was an error writing the file";

host::FileDialogRequest matrixFileRequest() {
    host::FileDialogRequest request;
    request.defaultExtension = rawMatrixExtension;
    request.initialName = rawMatrixPattern;
    request.filter = rawMatrixFilter;
    return request;
}

}  // namespace

bool RawMatrixDialog::loadFromFile(host::Prompts& prompts) {
    host::FileDialogRequest request = matrixFileRequest();
    request.fileMustExist = true;
    const auto paths = prompts.openFileDialog(request);
    // A cancelled dialog and an empty selection both end without a message; of several paths only
    // the first is read.
    if (!paths || paths->empty()) return false;
    if (!readRawMatrixFile(paths->front(), cells)) {
        prompts.message(common::format(openFailedText, paths->front().c_str()));
        return false;
    }
    return true;
}

bool RawMatrixDialog::saveToFile(host::Prompts& prompts) {
    host::FileDialogRequest request = matrixFileRequest();
    request.promptOverwrite = true;
    const auto path = prompts.saveFileDialog(request);
    if (!path) return false;
    if (!writeRawMatrixFile(*path, cells)) {
        prompts.message(writeFailedText);
        return false;
    }
    return true;
}

// "RGGB" becomes "matrices/RGGB.mix".
std::string bayerMatrixFile(std::string_view order) {
    return "matrices/" + std::string(order) + ".mix";
}

bool RawMatrixDialog::loadBayerMatrix(std::string_view order, host::Prompts& prompts) {
    const std::string name = bayerMatrixFile(order);
    const std::string path = common::bundledFilePath(name);
    if (path.empty() || !readRawMatrixFile(path, cells)) {
        // An empty path means the lookup found nothing, so the message names the relative file;
        // otherwise it names the path that could not be read.
        prompts.message(common::format(openFailedText, (path.empty() ? name : path).c_str()));
        return false;
    }
    return true;
}

void RawMatrixDialog::swapRows() {
    swapMosaicRows(cells);
}

void RawMatrixDialog::swapCols() {
    swapMosaicCols(cells);
}

}  // namespace nj::capture
