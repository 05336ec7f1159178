#pragma once
// The server and device fields of the INDI dialogs: the server (host:port)
// with "Connect", which asks it for its devices of one kind, the device
// choice (the first of the server, or one by name) and a status line.
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace nj::qt {

struct IndiDeviceRowText {
    std::string_view serverLabel;   // "Server (host:port)"
    std::string_view deviceLabel;   // "Camera"
    std::string_view connectLabel;  // "Connect"
    std::string_view firstDevice;   // "(the first camera of the server)"
    std::string_view hint;          // the status line before "Connect"
    const char* deviceName;         // the choice's object name
    // What "Connect" shows: how many devices, or that the server did not answer.
    std::function<std::string(bool answered, std::size_t devices, const std::string& server)>
        listing;
};

class IndiDeviceRow {
  public:
    using Lister = std::function<bool(const std::string& server, std::vector<std::string>& names)>;
    // Adds its rows to the form of `parent`.
    IndiDeviceRow(QWidget* parent, QFormLayout* form, const IndiDeviceRowText& text,
                  const std::string& server, const std::string& device, Lister lister);

    std::string server() const;
    std::string device() const;

  private:
    QLineEdit* server_ = nullptr;
    QComboBox* devices_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace nj::qt
