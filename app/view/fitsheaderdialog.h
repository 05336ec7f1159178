#pragma once
#include <array>
#include <string>
#include <string_view>

#include "capture/imagemetadata.h"
#include "host/prompts.h"

namespace nj::app {

// "Fits Header parameters": four user cards, keyword and value.
struct FitsHeaderDialog : host::DialogModel {
    static constexpr std::size_t keywordLength = 8;
    std::array<capture::FitsUserCard, 4> cards;
    std::string_view caption() const override { return "Fits Header parameters"; }
};

}  // namespace nj::app
