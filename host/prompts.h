#pragma once
// Everything the user sees or answers: message boxes, file dialogs and the
// settings dialogs. Dialogs are plain structs that the host edits in place.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nj::host {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageResult { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    std::string text;
    std::string caption = "Nightjar";
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::Warning;
};

// The filter keeps the program's classic form "Description (*.ext)|*.ext||";
// a host translates it to its own syntax.
struct FileDialogRequest {
    std::string title;
    std::string defaultExtension;
    std::string initialName;
    std::string filter;
    std::string startDirectory;
    bool fileMustExist = false;
    bool promptOverwrite = false;
    bool multipleSelection = false;
};

// Base of every dialog record. The host recognises the concrete type, shows
// the matching dialog preset from the fields and writes the answers back.
struct DialogModel {
    virtual ~DialogModel() = default;
    virtual std::string_view caption() const = 0;
};

// Hears of every message box before it is shown.
class MessageListener {
  public:
    virtual ~MessageListener() = default;
    // Where the message comes from ("night.txt:12"), for a host that writes
    // it out; empty when that says nothing.
    virtual std::string messageShown(const MessageBoxRequest& request) = 0;
};

class Prompts {
  public:
    virtual ~Prompts() = default;
    virtual MessageResult messageBox(const MessageBoxRequest& request) = 0;
    // One listener at a time; nullptr removes it.
    virtual void setMessageListener(MessageListener* listener) = 0;
    // Empty optional when the user cancels. Several paths only with multipleSelection.
    virtual std::optional<std::vector<std::string>> openFileDialog(
        const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> saveFileDialog(const FileDialogRequest& request) = 0;
    // True when the user confirmed (OK); the model then holds the answers.
    virtual bool runDialog(DialogModel& dialog) = 0;

    void message(std::string text) { messageBox({std::move(text)}); }
};

}  // namespace nj::host
