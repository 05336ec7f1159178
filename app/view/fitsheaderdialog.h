#pragma once
#include <array>
#include <string>
#include <string_view>

#include "host/prompts.h"
#include "imagefiles/imagemetadata.h"

namespace nj::app {

// "Fits Header parameters": four user cards, keyword and value.
struct FitsHeaderDialog : host::DialogModel {
    static constexpr std::size_t keywordLength = 8;
    std::array<imagefiles::FitsUserCard, 4> cards;
    std::string_view caption() const override { return "Fits Header parameters"; }
};

}  // namespace nj::app
