#pragma once
// What the tools over series of FITS files share: the multiple-selection
// dialog with its limit of 200 files, and the check that keeps an output
// file off the files it was made from.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/prompts.h"

namespace nj::imagefiles {

inline constexpr const char* fitsFilter = "Fits Files (*.fit)|*.fit||";
inline constexpr const char* colourFitsFilter =
    "Fits Files red separation (*(red).fit)|*(red).fit||";

// The multiple-selection dialog for the input files. At most 200 are taken;
// a larger selection is cut with a message. With redFilesOnly, names without
// "(red)" in the file name (the other members of colour sets) are passed over
// first. Empty on Cancel or no file.
std::vector<std::string> chooseBatchFiles(host::FileDialogRequest request, host::Prompts& prompts,
                                          bool redFilesOnly = false);

// The files a selection stands for: in colour mode whole colour sets.
class SelectedInputs {
  public:
    SelectedInputs(const std::vector<std::string>& paths, bool colourImages);
    // The selected file that writing output (all three files of a colour set
    // when colourOutput) would replace; empty when it replaces none of them.
    std::optional<std::string> overwrittenBy(const std::string& output, bool colourOutput) const;

  private:
    std::set<std::string> files_;
};

}  // namespace nj::imagefiles
