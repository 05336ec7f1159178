#pragma once
// The last image nightjar saved, read from its FITS file, as an Alpaca
// image answer (32-bit integers, Value[x][y]).
#include <cstdint>
#include <string>
#include <vector>

#include "ascomdriver/alpacaanswer.h"

namespace nj::ascom {

// A colour image is the set of three files, fitsPath naming its "(red)" one.
AlpacaAnswer imageAnswer(const std::string& fitsPath, bool colour = false);

// The image as JSON: {"Type":2,"Rank":2,"Value":[[...],...]} (rank 3 for
// colour) without the transaction fields.
nlohmann::json imageJson(const AlpacaAnswer::Image& image);

// Alpaca's binary image form: the 44-byte header, then the pixels with the
// last index (y, or the plane of a colour image) running fastest.
std::vector<std::uint8_t> imageBytesOf(const AlpacaAnswer::Image& image,
                                       std::uint32_t clientTransactionId,
                                       std::uint32_t serverTransactionId);

}  // namespace nj::ascom
