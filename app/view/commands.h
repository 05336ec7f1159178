#pragma once
// The keys of the commands the view itself owns (files, setup, display,
// configuration). Every subsystem declares its own keys beside its commands.
#include "common/commandregistry.h"

namespace nj::app {

using common::CommandKey;
using common::CommandState;

inline constexpr CommandKey configLoadKey = "file.loadConfig";
inline constexpr CommandKey configSaveKey = "file.saveConfig";
inline constexpr CommandKey fileLoadFitsKey = "file.loadFits";
inline constexpr CommandKey fileSaveFitsKey = "file.saveFits";
inline constexpr CommandKey fileSave16Key = "file.save16";
inline constexpr CommandKey fileSaveBmpKey = "file.saveBmp";
inline constexpr CommandKey fileSaveJpegKey = "file.saveJpeg";
inline constexpr CommandKey fitsHeaderKey = "capture.header";
inline constexpr CommandKey captureSetupKey = "capture.setup";
inline constexpr CommandKey quickSetupKey = "capture.quickSetup";
inline constexpr CommandKey contrastAdjustKey = "view.contrastAdjust";

}  // namespace nj::app
