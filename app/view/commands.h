#pragma once
// The menu commands of the view: one id, one handler, one update rule each.
#include <string>

namespace nj::app {

enum class CommandId {
    captureStart,  // "&Start"
    fileLoadFits,  // "Load &FITS image"
    fileSaveFits,  // "Save FI&TS file"
    fileSave16,    // "&Save as 16-bit file"
    fitsHeader,    // "&Header"
};

struct CommandState {
    bool enabled = true;
    bool checked = false;
    std::string text;  // the menu text
};

// The menu text of a command as built into the program.
std::string commandText(CommandId id);

}  // namespace nj::app
