// The dialog that chooses the INDI server and its camera.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "app/qt/formdialog.h"
#include "app/qt/standarddialogs.h"
#include "sources/indicameradialog.h"

namespace nj::qt {

namespace {

using D = sources::IndiCameraDialog;

// The cameras as the choice offers them: the first of the server, then by
// name; the device kept before stays offered when the server has not been
// asked yet or no longer has it.
void fillCameras(QComboBox* cameras, const std::vector<std::string>& names,
                 const std::string& chosen) {
    cameras->clear();
    cameras->addItem(toQt(D::firstCamera), QString());
    for (const std::string& name : names) cameras->addItem(toQt(name), toQt(name));
    if (!chosen.empty() && cameras->findData(toQt(chosen)) < 0)
        cameras->addItem(toQt(chosen), toQt(chosen));
    cameras->setCurrentIndex(std::max(0, cameras->findData(toQt(chosen))));
}

bool showIndiCamera(D& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    auto* row = new QWidget(&dialog);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* server = new QLineEdit(toQt(record.server), row);
    server->setObjectName(QStringLiteral("server"));
    server->setPlaceholderText(QStringLiteral("localhost:7624"));
    auto* list = new QPushButton(toQt(D::listLabel), row);
    list->setObjectName(QStringLiteral("connect"));
    list->setAutoDefault(false);
    rowLayout->addWidget(server, 1);
    rowLayout->addWidget(list);
    dialog.addRow(D::serverLabel, row);

    auto* cameras = new QComboBox(&dialog);
    cameras->setObjectName(QStringLiteral("camera"));
    cameras->setMinimumContentsLength(28);
    fillCameras(cameras, {}, record.device);
    dialog.addRow(D::cameraLabel, cameras);
    QLabel* status = dialog.addText("Connect lists the cameras of the server.");
    status->setObjectName(QStringLiteral("status"));

    QObject::connect(list, &QPushButton::clicked, &dialog, [&] {
        if (!record.listCameras) return;
        const std::string address = server->text().trimmed().isEmpty()
                                        ? "localhost:7624"
                                        : fromQt(server->text().trimmed());
        const std::string kept = fromQt(cameras->currentData().toString());
        status->setText(QStringLiteral("Asking %1 ...").arg(toQt(address)));
        list->setEnabled(false);
        std::vector<std::string> found;
        const bool answered = record.listCameras(address, found);
        list->setEnabled(true);
        fillCameras(cameras, found, kept.empty() && !found.empty() ? found.front() : kept);
        status->setText(toQt(sources::indiListingText(answered, found.size(), address)));
    });

    if (dialog.exec() != QDialog::Accepted) return false;
    record.server = fromQt(server->text().trimmed());
    record.device = fromQt(cameras->currentData().toString());
    return true;
}

}  // namespace

void registerIndiDialogs(DialogRegistry& registry) {
    registry.add<D>(showIndiCamera);
}

}  // namespace nj::qt
