/*
 * Holds the vocabulary of the script language as one constant table and hands it out as a
 * read-only view. An entry joins the text that starts a script line to the function that carries
 * it out, together with a tag for the form of the argument and a help sentence. A second function
 * turns that tag into the short pattern shown to readers, so commands with the same form share one
 * spelling. Nothing here parses a line or runs a command: a caller walks the view, picks an entry
 * and calls its function with the running script's state.
 */
#include "scripting/scriptcommandtable.h"

#include <array>

#include "scripting/scripthandlers.h"

namespace nj::scripting {

namespace {

using A = ScriptArgument;
namespace h = handlers;

// The array takes its length from the entries, so a command is added by writing one more, with a
// handler that takes a ScriptRun& and returns nothing. The colon is part of the name and keeps
// names that begin alike apart: "findstars:" and "findstarsrange:" differ at the tenth character,
// a colon in one and an r in the other. A name without its colon could become the prefix of
// another. The argument tag only describes the form; nothing here ties it to how the handler reads
// its text, so the two must be changed together.
constexpr std::array commands{
    // Script flow.
    ScriptCommand{"setscriptfilename:", A::text,
                  "Continues with another script file from its start.", h::setScriptFileName},
    ScriptCommand{"newscript:", A::text,
                  "Runs another script file; \"return:\" there comes back to the next line.",
                  h::newScript},
    ScriptCommand{"return:", A::none,
                  "Goes back to the script that ran this one with \"newscript:\".",
                  h::returnFromScript},
    ScriptCommand{"rewind:", A::none, "Continues at the start of this script file.", h::rewind},
    ScriptCommand{"waitfor:", A::number, "Waits this many milliseconds (Escape ends the wait).",
                  h::waitFor},
    ScriptCommand{"waituntil:", A::timeOfDay,
                  "Waits until this time of day (Escape ends the wait).", h::waitUntil},
    ScriptCommand{"message:", A::text, "Shows the text in the window title until the next drawing.",
                  h::message},
    ScriptCommand{"playwave:", A::text, "Starts playing a WAV file and goes on at once.",
                  h::playWave},
    ScriptCommand{"noautoquit:", A::none, "Keeps the program open after the default script.",
                  h::noAutoQuit},
    // Mount.
    ScriptCommand{"opencommport:", A::number, "Opens serial port COMn (1..9) to the mount.",
                  h::openCommPort},
    ScriptCommand{"closecommport:", A::none, "Closes the mount's serial port.", h::closeCommPort},
    ScriptCommand{"goto:", A::equatorial,
                  "Slews the mount to RA hours, RA minutes, Dec degrees (N/S), Dec minutes.",
                  h::gotoEquatorial},
    ScriptCommand{"gotoaltaz:", A::altAz, "Slews the mount to altitude and azimuth.", h::gotoAltAz},
    ScriptCommand{"gotohpp:", A::equatorialHp, "Slews the mount to RA and Dec given to the second.",
                  h::gotoEquatorialHp},
    ScriptCommand{"autoguide:", A::number,
                  "Switches autoguiding on (1) or off (0) for the captures that follow.",
                  h::autoguide},
    ScriptCommand{"guidestar:", A::none,
                  "The next capture takes the brightest star of its first image as its guide "
                  "(or alignment) star instead of waiting for a click.",
                  h::guideStar},
    // Drivers and capture.
    ScriptCommand{"connectdriver:", A::number, "Connects capture driver n (1-based).",
                  h::connectDriver},
    ScriptCommand{"connectwdmdriver:", A::number, "Connects video device n of the WDM kind (1..8).",
                  h::connectWdmDriver},
    ScriptCommand{"connectcamera:", A::none,
                  "Connects the cooled camera: the INDI camera chosen in the Driver menu.",
                  h::connectCamera},
    ScriptCommand{"disconnectdriver:", A::none, "Disconnects the capture driver.",
                  h::disconnectDriver},
    ScriptCommand{"setframesperimage:", A::number, "Frames summed into each image.",
                  h::setFramesPerImage},
    ScriptCommand{"settotalimages:", A::number, "Images taken by one capture.", h::setTotalImages},
    ScriptCommand{"setcolour:", A::none, "Colour images.", h::setColour},
    ScriptCommand{"setmonochrome:", A::none, "Monochrome images.", h::setMonochrome},
    ScriptCommand{"setfilename:", A::text,
                  "File-name prefix of captured images; the file number starts at 0.",
                  h::setFileName},
    ScriptCommand{"setfileindex:", A::number, "Number of the next captured file.", h::setFileIndex},
    ScriptCommand{"setdirectory:", A::text,
                  "Image directory, also the directory relative names resolve in.",
                  h::setDirectory},
    ScriptCommand{"autosaveimages:", A::none, "Captured images are saved as FITS files.",
                  h::autoSaveImages},
    ScriptCommand{"nosaveimages:", A::none, "Captured images are not saved.", h::noSaveImages},
    ScriptCommand{"startcapture:", A::none, "Captures and waits until the capture has finished.",
                  h::startCapture},
    ScriptCommand{"captureavi:", A::aviFields,
                  "Records an AVI file: seconds,frames per second,file.", h::captureAvi},
    ScriptCommand{"recordvideo:", A::videoFields,
                  "Records video at the camera's rate into a SER file: frames,seconds,file "
                  "(0: no limit; a file ending in .avi is AVI).",
                  h::recordVideo},
    // Long exposures.
    ScriptCommand{"enableextended:", A::none, "Long exposure control on.", h::enableExtended},
    ScriptCommand{"disableextended:", A::none, "Long exposure control off.", h::disableExtended},
    ScriptCommand{"resetparallelport:", A::none, "Sets the parallel port to its default state.",
                  h::resetParallelPort},
    ScriptCommand{"setexposuretime:", A::number, "Long exposure time, milliseconds.",
                  h::setExposureTime},
    ScriptCommand{"setfinaletime:", A::number, "Long exposure finale time, milliseconds.",
                  h::setFinaleTime},
    ScriptCommand{"setpostexposuretime:", A::number, "Time after a long exposure, milliseconds.",
                  h::setPostExposureTime},
    // Image files.
    ScriptCommand{"savebmp:", A::optionalName, "Exports the image as BMP.", h::saveBmp},
    ScriptCommand{"savejpg:", A::optionalName, "Exports the image as JPEG.", h::saveJpg},
    ScriptCommand{"savefit:", A::optionalName, "Saves the image as a 32-bit FITS file.",
                  h::saveFit},
    ScriptCommand{"save16fit:", A::optionalName, "Saves the image as a 16-bit FITS file.",
                  h::save16Fit},
    ScriptCommand{"loadfit:", A::text, "Loads a FITS image.", h::loadFit},
    ScriptCommand{"scalecurrent:", A::real, "Multiplies every pixel of the image by the factor.",
                  h::scaleCurrent},
    ScriptCommand{"loadconfigfile:", A::text, "Loads a configuration file.", h::loadConfigFile},
    ScriptCommand{"saveconfigfile:", A::text, "Saves the configuration file.", h::saveConfigFile},
    // Dark frames and flat fields.
    ScriptCommand{"usecurrentdark:", A::none, "The image becomes the dark frame.",
                  h::useCurrentDark},
    ScriptCommand{"loaddark:", A::text, "Loads the dark frame from a FITS file.", h::loadDark},
    ScriptCommand{"scaledark:", A::real, "Multiplies the dark frame by the factor.", h::scaleDark},
    ScriptCommand{"offsetdark:", A::number, "Adds the number to every dark pixel.", h::offsetDark},
    ScriptCommand{"enabledarkondisplay:", A::none, "Dark subtracted on the display.",
                  h::enableDarkOnDisplay},
    ScriptCommand{"enabledarkonsave:", A::none, "Dark subtracted from saved images.",
                  h::enableDarkOnSave},
    ScriptCommand{"disabledarkondisplay:", A::none, "Dark not subtracted on the display.",
                  h::disableDarkOnDisplay},
    ScriptCommand{"disabledarkonsave:", A::none, "Dark not subtracted from saved images.",
                  h::disableDarkOnSave},
    ScriptCommand{"usecurrentflat:", A::none, "The image becomes the flat field.",
                  h::useCurrentFlat},
    ScriptCommand{"loadflat:", A::text, "Loads the flat field from a FITS file.", h::loadFlat},
    ScriptCommand{"enableflat:", A::none, "The flat field is applied to captured images.",
                  h::enableFlat},
    ScriptCommand{"disableflat:", A::none, "The flat field is not applied.", h::disableFlat},
    // Analysis.
    ScriptCommand{"analyse:", A::text, "Writes the percentile table of the image to the file.",
                  h::analyse},
    ScriptCommand{"analyserange:", A::range,
                  "Writes the percentile tables of a series into one report.", h::analyseRange},
    ScriptCommand{"findstars:", A::starsAndName,
                  "Writes the n brightest stars of the image to the file.", h::findStars},
    ScriptCommand{"findstarsrange:", A::starsAndRange,
                  "Writes the n brightest stars of each file of a series into one report.",
                  h::findStarsRange},
    ScriptCommand{"findstarsinwindow:", A::starsAndName, "As findstars: inside the star window.",
                  h::findStarsInWindow},
    ScriptCommand{"findstarsinwindowrange:", A::starsAndRange,
                  "As findstarsrange: inside the star window.", h::findStarsInWindowRange},
    ScriptCommand{"fullprocess:", A::range,
                  "Aligns a series on a feature clicked in its middle file and sums it.",
                  h::fullProcess},
    // FTP upload.
    ScriptCommand{"enableautoftp:", A::none, "Uploads every captured image.", h::enableAutoFtp},
    ScriptCommand{"disableautoftp:", A::none, "No upload after captured images.",
                  h::disableAutoFtp},
    ScriptCommand{"setftpserver:", A::text, "FTP server.", h::setFtpServer},
    ScriptCommand{"setftpusername:", A::text, "FTP user name.", h::setFtpUserName},
    ScriptCommand{"setftppassword:", A::text, "FTP password.", h::setFtpPassword},
    ScriptCommand{"setftpdirectory:", A::text, "Directory on the FTP server.", h::setFtpDirectory},
    ScriptCommand{"setftpfilename:", A::text, "Name of the uploaded file, without extension.",
                  h::setFtpFileName},
    ScriptCommand{"setftptitle:", A::text, "Label stamped into the uploaded image.",
                  h::setFtpTitle},
    ScriptCommand{"enableftptimetag:", A::none, "Time stamp in the uploaded image.",
                  h::enableFtpTimeTag},
    ScriptCommand{"disableftptimetag:", A::none, "No time stamp in the uploaded image.",
                  h::disableFtpTimeTag},
    ScriptCommand{"setftpformatbmp:", A::none, "Uploads BMP files.", h::setFtpFormatBmp},
    ScriptCommand{"setftpformatjpg:", A::none, "Uploads JPEG files.", h::setFtpFormatJpg},
    ScriptCommand{"ftpcurrent:", A::none, "Uploads the current image now.", h::ftpCurrent},
    // External control.
    ScriptCommand{"toggleexternal:", A::none, "Switches clipboard control on or off.",
                  h::toggleExternal},
};

}  // namespace

// The span points at the table itself and copies nothing. The table is a constant with static
// storage, and its names and help texts are string literals, so the span and the views in it stay
// valid for the whole run of the program.
std::span<const ScriptCommand> scriptCommands() {
    return commands;
}

// Gives the pattern that follows the command's name; as the name already ends in a colon,
// "waitfor:" and "n" together read "waitfor:n". The switch has no default, so a compiler that
// checks enumerations can point out a newly added form without a case here. The results are
// literals and need no owner.
std::string_view argumentSyntax(ScriptArgument argument) {
    switch (argument) {
        // The empty pattern leaves the name standing alone, as in "rewind:".
        case A::none:
            return "";
        // The unit is not part of the pattern: n is milliseconds for "waitfor:" but a port for
        // "opencommport:", which only the help text tells.
        case A::number:
            return "n";
        // The point shows that a fraction is accepted, as in "scalecurrent:1.5".
        case A::real:
            return "x.x";
        case A::text:
            return "text";
        // The brackets mark a name that may be left out. scriptSaveName also takes a name of fewer
        // than five characters as left out and builds the automatic one.
        case A::optionalName:
            return "[file]";
        // All three fields are needed: readTimeOfDay accepts "07:05:00" but not "07:05".
        case A::timeOfDay:
            return "hh:mm:ss";
        // Seconds are whole and the rate may have a fraction: "10,12.5,m.avi" is ten seconds at
        // 12.5 frames per second. The file name ends at the first blank.
        case A::aviFields:
            return "seconds,fps,file";
        // The frame count comes first here, unlike in the AVI form. "500,0,a.ser" stops at 500
        // frames and sets no time limit.
        case A::videoFields:
            return "frames,seconds,file";
        // The first blank ends the count, so "20 stars.txt" asks for 20 stars; a second blank
        // would become part of the file name.
        case A::starsAndName:
            return "n file";
        // The blank ends the count and the semicolon parts the two file names, as in "20
        // m42_001.fit;m42_010.fit".
        case A::starsAndRange:
            return "n first;last";
        // Both ends are written as full file names, not as bare numbers.
        case A::range:
            return "first;last";
        // Right ascension has decimal minutes and no seconds: 12 34.5 is 12 h 34 min 30 s. N
        // stands for the hemisphere letter, which may also be S.
        case A::equatorial:
            return "hh mm.m Ndd mm";
        // Altitude comes first, with its sign, then azimuth with three digits for the degrees:
        // "+12 34 355 32" is 12 degrees 34 minutes up at azimuth 355 degrees 32 minutes.
        case A::altAz:
            return "+dd mm ddd mm";
        // Seconds are fields of their own here, so the 12 34.5 of the shorter form is written 12
        // 34 30.
        case A::equatorialHp:
            return "hh mm ss Ndd mm ss";
    }
    // Reached only by a value that is none of the enumerators; without it the function would end
    // without a result.
    return "";
}

}  // namespace nj::scripting
