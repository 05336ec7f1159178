/*
 * Declares the functions that carry out script lines, all with one signature so that the command
 * table can call them alike. ScriptRunner::carryOut matches a line to a table entry, puts the text
 * after the command name into run.argument and calls the entry's function with the run. Nothing is
 * returned, so a line counts as recognised once its handler has been called, whatever came of it.
 * What must outlast one line belongs in the ScriptRun, which lives as long as the script, or in
 * the runner it refers to.
 */
#pragma once
// The functions behind the script command table, one group per file.
#include "common/textformat.h"
#include "scripting/scriptrunner.h"

namespace nj::scripting::handlers {

// Script flow (flowcommands.cpp).
void setScriptFileName(ScriptRun& run);
// A file switch that fails is signalled by setting run.endedAtOnce; runScript then reads no
// further line.
void newScript(ScriptRun& run);
void returnFromScript(ScriptRun& run);
void rewind(ScriptRun& run);
void waitFor(ScriptRun& run);
void waitUntil(ScriptRun& run);
void message(ScriptRun& run);
void playWave(ScriptRun& run);
// defaultScriptCommand sets autoQuitAfterScript before the run and reads it afterwards, so a
// change made by a line of the script decides whether the program closes.
void noAutoQuit(ScriptRun& run);

// Mount (mountcommands.cpp).
void openCommPort(ScriptRun& run);
// ScriptOperations::mount() is null in a program without mount control, so code that reaches the
// port through it has to test the pointer first.
void closeCommPort(ScriptRun& run);
void gotoEquatorial(ScriptRun& run);
void gotoAltAz(ScriptRun& run);
void gotoEquatorialHp(ScriptRun& run);
void autoguide(ScriptRun& run);
void guideStar(ScriptRun& run);

// Drivers and capture (capturescriptcommands.cpp).
void connectDriver(ScriptRun& run);
void connectWdmDriver(ScriptRun& run);
void connectCamera(ScriptRun& run);
void disconnectDriver(ScriptRun& run);
void setFramesPerImage(ScriptRun& run);
void setTotalImages(ScriptRun& run);
void setColour(ScriptRun& run);
void setMonochrome(ScriptRun& run);
void setFileName(ScriptRun& run);
void setFileIndex(ScriptRun& run);
void setDirectory(ScriptRun& run);
void autoSaveImages(ScriptRun& run);
void noSaveImages(ScriptRun& run);
void startCapture(ScriptRun& run);
void captureAvi(ScriptRun& run);
void recordVideo(ScriptRun& run);
void enableExtended(ScriptRun& run);
void disableExtended(ScriptRun& run);
void resetParallelPort(ScriptRun& run);
void setExposureTime(ScriptRun& run);
void setFinaleTime(ScriptRun& run);
void setPostExposureTime(ScriptRun& run);

// Image files (filescriptcommands.cpp).
void saveBmp(ScriptRun& run);
void saveJpg(ScriptRun& run);
void saveFit(ScriptRun& run);
void save16Fit(ScriptRun& run);
void loadFit(ScriptRun& run);
void scaleCurrent(ScriptRun& run);
void loadConfigFile(ScriptRun& run);
void saveConfigFile(ScriptRun& run);

// Dark and flat (calibrationscriptcommands.cpp).
void useCurrentDark(ScriptRun& run);
void loadDark(ScriptRun& run);
void scaleDark(ScriptRun& run);
void offsetDark(ScriptRun& run);
void enableDarkOnDisplay(ScriptRun& run);
void enableDarkOnSave(ScriptRun& run);
void disableDarkOnDisplay(ScriptRun& run);
void disableDarkOnSave(ScriptRun& run);
void useCurrentFlat(ScriptRun& run);
void loadFlat(ScriptRun& run);
void enableFlat(ScriptRun& run);
void disableFlat(ScriptRun& run);

// Analysis (analysisscriptcommands.cpp).
void analyse(ScriptRun& run);
void analyseRange(ScriptRun& run);
void findStars(ScriptRun& run);
void findStarsRange(ScriptRun& run);
void findStarsInWindow(ScriptRun& run);
void findStarsInWindowRange(ScriptRun& run);
void fullProcess(ScriptRun& run);

// FTP and external control (remotescriptcommands.cpp).
void enableAutoFtp(ScriptRun& run);
void disableAutoFtp(ScriptRun& run);
void setFtpServer(ScriptRun& run);
void setFtpUserName(ScriptRun& run);
void setFtpPassword(ScriptRun& run);
void setFtpDirectory(ScriptRun& run);
void setFtpFileName(ScriptRun& run);
void setFtpTitle(ScriptRun& run);
void enableFtpTimeTag(ScriptRun& run);
void disableFtpTimeTag(ScriptRun& run);
void setFtpFormatBmp(ScriptRun& run);
void setFtpFormatJpg(ScriptRun& run);
void ftpCurrent(ScriptRun& run);
void toggleExternal(ScriptRun& run);

}  // namespace nj::scripting::handlers
