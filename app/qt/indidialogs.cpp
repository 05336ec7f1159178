// The dialog that chooses the INDI server and its camera.
#include "app/qt/formdialog.h"
#include "app/qt/indidevicerow.h"
#include "app/qt/standarddialogs.h"
#include "sources/indicameradialog.h"

namespace nj::qt {

namespace {

using D = sources::IndiCameraDialog;

// The record's server and device are assigned only after the dialog has been accepted; cancelling
// returns false before either assignment is reached.
bool showIndiCamera(D& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    const IndiDeviceRowText text{.serverLabel = D::serverLabel,
                                 .deviceLabel = D::cameraLabel,
                                 .connectLabel = D::listLabel,
                                 .firstDevice = D::firstCamera,
                                 .hint = "Connect lists the cameras of the server.",
                                 .deviceName = "camera",
                                 .listing = sources::indiListingText};
    // Built on the dialog's own form and started from the record's present values. Being declared
    // after the dialog, the row is also destroyed before it. Its values must be read before this
    // function returns.
    IndiDeviceRow row(&dialog, dialog.form(), text, record.server, record.device,
                      record.listCameras);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.server = row.server();
    record.device = row.device();
    return true;
}

}  // namespace

void registerIndiDialogs(DialogRegistry& registry) {
    registry.add<D>(showIndiCamera);
}

}  // namespace nj::qt
