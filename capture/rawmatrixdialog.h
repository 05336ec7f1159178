#pragma once
// "RAW matrix setup": the raw colour matrix as a grid of number fields,
// with its file and reordering buttons.
#include <array>
#include <string>
#include <string_view>

#include "capture/demosaic.h"
#include "host/prompts.h"

namespace nj::capture {

inline constexpr const char* rawMatrixFilter = "RAW Matrix Files (*.mix)|*.mix||";
inline constexpr const char* rawMatrixExtension = "mix";
inline constexpr const char* rawMatrixPattern = "*.mix";

// The bundled matrix of a Bayer order ("RGGB"), as a bundled file name.
std::string bayerMatrixFile(std::string_view order);

struct RawMatrixDialog : host::DialogModel {
    static constexpr std::array<std::string_view, 3> rowLabels{"R = ", "G = ", "B = "};
    static constexpr std::array<std::string_view, 5> columnHeadings{"p1 x", "p2 x", "p3 x", "p4 x",
                                                                    "1 x"};
    static constexpr std::string_view loadButton = "Load from file";
    static constexpr std::string_view saveButton = "Save to file";
    static constexpr std::string_view swapRowsButton = "Swap rows";
    static constexpr std::string_view swapColsButton = "Swap cols";
    // The mosaics whose matrices come with the program, named by their
    // sites p1 p2 p3 p4; each has a button that loads its matrix.
    static constexpr std::array<std::string_view, 4> bayerOrders{"RGGB", "GRBG", "GBRG", "BGGR"};

    // One field per coefficient: rows red, green, blue; columns p1..p4, 1.
    ColourMatrix cells{};

    std::string_view caption() const override { return "RAW matrix setup"; }

    // "Load from file": false when cancelled or the file could not be read
    // (cells unchanged; a read failure is reported).
    bool loadFromFile(host::Prompts& prompts);
    // "Save to file": the window program hands over the typed cells before
    // calling this. False when cancelled or the write failed (reported).
    bool saveToFile(host::Prompts& prompts);
    // A Bayer order's button: false (cells unchanged, reported) when its
    // file is missing from the installation.
    bool loadBayerMatrix(std::string_view order, host::Prompts& prompts);
    void swapRows();  // "Swap rows"
    void swapCols();  // "Swap cols"
};

}  // namespace nj::capture
