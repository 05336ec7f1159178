// The dialogs of the capture sources: the camera type and the four driver
// dialogs of a V4L2 device.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <functional>

#include "app/qt/formdialog.h"
#include "app/qt/standarddialogs.h"
#include "sources/cameratype.h"
#include "sources/previewratedialog.h"
#include "sources/twainsource.h"
#include "sources/v4l2dialogs.h"
#include "sources/v4l2pixels.h"

namespace nj::qt {

namespace {

// The position of a label in D::labels is the number stored as cameraType, so reordering the
// labels changes what a stored number means.
bool showCameraType(sources::CameraTypeDialog& record, QWidget* parent, host::Prompts&) {
    using D = sources::CameraTypeDialog;
    FormDialog dialog(record.caption(), parent);
    auto* group = new QButtonGroup(&dialog);
    for (int i = 0; i < static_cast<int>(D::labels.size()); ++i)
        group->addButton(dialog.addRadio(D::labels[i], qPrintable(QStringLiteral("type%1").arg(i)),
                                         record.cameraType == i),
                         i);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.cameraType = group->checkedId();
    return true;
}

// The SANE devices as a list of choices; OK with none chosen is no choice.
bool showTwainSource(sources::TwainSourceDialog& record, QWidget* parent, host::Prompts& prompts) {
    // With nothing to list, a message replaces the form, and the caller gets the same false as
    // after Cancel.
    if (record.devices.empty()) {
        prompts.message("No still-image source was found.");
        return false;
    }
    FormDialog dialog(record.caption(), parent);
    auto* group = new QButtonGroup(&dialog);
    for (int i = 0; i < static_cast<int>(record.devices.size()); ++i) {
        const sources::SaneDeviceInfo& device = record.devices[static_cast<std::size_t>(i)];
        // The device name in brackets tells apart two devices that carry the same label.
        const std::string label = device.label + " (" + device.name + ")";
        // The first device starts checked. The id is the index in record.devices, and chosen takes
        // that index on OK.
        group->addButton(
            dialog.addRadio(label, qPrintable(QStringLiteral("source%1").arg(i)), i == 0), i);
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    record.chosen = group->checkedId();
    return true;
}

// One editor per control, as the device describes them; read back on OK.
// With a device that applies changes at once, every change goes to it and
// the editors show what the device then says (a control may switch others
// on or off).
class ControlEditors {
  public:
    using Apply = std::function<std::vector<sources::DeviceControl>(std::uint32_t, std::int64_t)>;

    // Keeps a reference to controls, so the vector must outlive this object and keep its length
    // and order: editors_[i] belongs to controls[i] throughout. An empty apply means that nothing
    // is sent to a device while the form is open.
    ControlEditors(FormDialog& dialog, std::vector<sources::DeviceControl>& controls, Apply apply)
        : controls_(controls), apply_(std::move(apply)) {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            sources::DeviceControl& control = controls[i];
            QWidget* editor = makeEditor(dialog, control);
            editor->setEnabled(!control.readOnly && !control.inactive);
            editors_.push_back(editor);
            // A check box shows the control's name as its own text, so it needs no row label.
            if (control.type == sources::ControlType::boolean)
                dialog.addWidget(editor);
            else
                dialog.addRow(control.name, editor);
            // Watching begins after makeEditor has set the starting value, so filling the form
            // does not send anything to the device.
            watch(editor, i);
        }
    }

    // Meant for the time after OK. Disabled editors are read as well, and each value passes
    // through clampControlValue together with its control before it is stored.
    void read() {
        for (std::size_t i = 0; i < controls_.size(); ++i) {
            sources::DeviceControl& control = controls_[i];
            control.value = sources::clampControlValue(control, editorValue(i));
        }
    }

  private:
    // The class of the widget decides how it is read, and at most one of the casts succeeds. The
    // label of an action matches none of them, so the stored value comes back. A menu gives the
    // data of its item and not its position: with items valued 0, 2 and 5, choosing the third
    // gives 5.
    std::int64_t editorValue(std::size_t i) const {
        QWidget* editor = editors_[i];
        std::int64_t value = controls_[i].value;
        if (auto* spin = qobject_cast<QSpinBox*>(editor)) value = spin->value();
        if (auto* box = qobject_cast<QCheckBox*>(editor)) value = box->isChecked() ? 1 : 0;
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            value = combo->currentData().toLongLong();
        return value;
    }

    // Spin boxes are watched through editingFinished, which comes on Enter or when the focus
    // leaves, so typing 120 does not send 1 and 12 on the way. Check boxes and menus report each
    // change at once.
    void watch(QWidget* editor, std::size_t i) {
        if (!apply_) return;
        // The connection holds this object's address and the index, so the object must stay in
        // place while the dialog runs.
        auto changed = [this, i] { applyAndRefresh(i); };
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            QObject::connect(spin, &QSpinBox::editingFinished, spin, changed);
        if (auto* box = qobject_cast<QCheckBox*>(editor))
            QObject::connect(box, &QCheckBox::toggled, box, changed);
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo, changed);
    }

    // Sends one edited value and takes over what the device answers for the controls. The answer
    // is matched by id, so it may come in another order or leave some out; a control that is
    // missing from it keeps its stored value and its editor as they are.
    void applyAndRefresh(std::size_t i) {
        const std::vector<sources::DeviceControl> now = apply_(controls_[i].id, editorValue(i));
        for (std::size_t k = 0; k < controls_.size(); ++k) {
            for (const sources::DeviceControl& fresh : now) {
                if (fresh.id != controls_[k].id) continue;
                controls_[k].value = fresh.value;
                // Only the value and the inactive state are taken over. Ranges and menu items stay
                // as they were when the editors were built.
                controls_[k].inactive = fresh.inactive;
                show(k);
            }
        }
    }

    // Brings one editor into line with its control after the device has answered.
    void show(std::size_t k) {
        QWidget* editor = editors_[k];
        const sources::DeviceControl& control = controls_[k];
        // Without this, setChecked and setCurrentIndex would raise the watched signals and start
        // another applyAndRefresh from inside the running one.
        const QSignalBlocker quiet(editor);
        editor->setEnabled(!control.readOnly && !control.inactive);
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setValue(static_cast<int>(control.value));
        if (auto* box = qobject_cast<QCheckBox*>(editor)) box->setChecked(control.value != 0);
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The search uses qlonglong, the type makeEditor stored with each item. A value that
            // no item has leaves the selection unchanged.
            const int index = combo->findData(QVariant::fromValue<qlonglong>(control.value));
            if (index >= 0) combo->setCurrentIndex(index);
        }
    }

  private:
    // The widget class chosen here is what editorValue, watch and show later find by cast, so a
    // new kind of editor needs a branch in each of them.
    static QWidget* makeEditor(FormDialog& dialog, sources::DeviceControl& control) {
        switch (control.type) {
            case sources::ControlType::boolean: {
                auto* box = new QCheckBox(toQt(control.name), &dialog);
                box->setChecked(control.value != 0);
                return box;
            }
            case sources::ControlType::menu:
            case sources::ControlType::integerMenu: {
                auto* combo = new QComboBox(&dialog);
                for (const sources::ControlMenuItem& item : control.menuItems) {
                    combo->addItem(toQt(item.label), QVariant::fromValue<qlonglong>(item.value));
                    // The item just added is the last one, so its index is count() - 1. When no
                    // item matches, the first stays selected, as Qt selects the first item added
                    // to an empty box.
                    if (item.value == control.value) combo->setCurrentIndex(combo->count() - 1);
                }
                return combo;
            }
            // An action has no value to edit; the label only fills its row.
            case sources::ControlType::button: {
                auto* label = new QLabel(QStringLiteral("(action)"), &dialog);
                return label;
            }
            case sources::ControlType::integer:
                break;
        }
        auto* spin = new QSpinBox(&dialog);
        // The limits are 64-bit and a spin box holds int, so both ends are cut to the int range: a
        // maximum of 4294967295 becomes 2147483647. The range has to be set before the value, or
        // the default range of 0 to 99 would cut a value of 500 to 99.
        spin->setRange(static_cast<int>(std::max<std::int64_t>(control.minimum, INT32_MIN)),
                       static_cast<int>(std::min<std::int64_t>(control.maximum, INT32_MAX)));
        // A step of 0 would leave the arrows without effect, so the least step is 1.
        spin->setSingleStep(static_cast<int>(std::max<std::int64_t>(control.step, 1)));
        spin->setValue(static_cast<int>(control.value));
        return spin;
    }

    // Belongs to the caller; read and applyAndRefresh write into it.
    std::vector<sources::DeviceControl>& controls_;
    Apply apply_;
    // Runs parallel to controls_. The widgets are children of the dialog, which deletes them.
    std::vector<QWidget*> editors_;
};

bool showV4l2Source(sources::V4l2SourceDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    if (!record.deviceName.empty()) dialog.addText(record.deviceName);
    if (record.controls.empty()) dialog.addText("This device has no controls.");
    // The editors work on a copy, which reaches the record only after OK. Where applyControl is
    // set, the device itself has received the changes before that.
    std::vector<sources::DeviceControl> controls = record.controls;
    ControlEditors editors(dialog, controls, record.applyControl);
    if (dialog.exec() != QDialog::Accepted) return false;
    editors.read();
    record.controls = controls;
    return true;
}

// The interval is a time per frame, so the rate is the fraction turned over: 1/30 gives 30, and
// 1001/30000 gives 29.97 at four significant digits.
QString intervalText(const sources::FrameInterval& interval) {
    if (!interval.valid()) return QStringLiteral("device rate");
    return QStringLiteral("%1 frames/s")
        .arg(static_cast<double>(interval.denominator) / interval.numerator, 0, 'g', 4);
}

// The format decides which sizes are offered, and the size decides which rates. Positions in the
// boxes serve as indexes into the record's vectors, so the boxes must be filled in the same order
// with no entry skipped.
bool showV4l2Format(sources::V4l2FormatDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    auto* format = new QComboBox(&dialog);
    format->setObjectName(QStringLiteral("format"));
    auto* size = new QComboBox(&dialog);
    size->setObjectName(QStringLiteral("size"));
    auto* rate = new QComboBox(&dialog);
    rate->setObjectName(QStringLiteral("interval"));
    dialog.addRow("Pixel format", format);
    dialog.addRow("Frame size", size);
    dialog.addRow("Frame rate", rate);
    for (const sources::FormatChoice& choice : record.formats) {
        format->addItem(QStringLiteral("%1 (%2)").arg(
            toQt(choice.description), toQt(sources::fourccText(choice.pixelFormat))));
        if (choice.pixelFormat == record.pixelFormat) format->setCurrentIndex(format->count() - 1);
    }
    // Row 0 is the device's own rate, so interval k stands in row k + 1. Without a format or a
    // size, that row is the only one. It also stays selected when the record's interval is not in
    // the list.
    auto fillRates = [&] {
        rate->clear();
        rate->addItem(intervalText({}));
        const int f = format->currentIndex();
        const int s = size->currentIndex();
        if (f < 0 || s < 0) return;
        for (const sources::FrameInterval& interval : record.formats[static_cast<std::size_t>(f)]
                                                          .sizes[static_cast<std::size_t>(s)]
                                                          .intervals) {
            rate->addItem(intervalText(interval));
            if (interval == record.interval) rate->setCurrentIndex(rate->count() - 1);
        }
    };
    auto fillSizes = [&] {
        // Clearing and refilling changes the current index, which would run fillRates on a
        // half-filled list; it runs once at the end instead.
        const QSignalBlocker block(size);
        size->clear();
        const int f = format->currentIndex();
        if (f >= 0) {
            for (const sources::SizeChoice& choice :
                 record.formats[static_cast<std::size_t>(f)].sizes) {
                size->addItem(QStringLiteral("%1 x %2").arg(choice.width).arg(choice.height));
                // The record's size is looked up again for each format, so it is selected wherever
                // that format offers it. Otherwise the first size is selected.
                if (choice.width == record.width && choice.height == record.height)
                    size->setCurrentIndex(size->count() - 1);
            }
        }
        fillRates();
    };
    fillSizes();
    QObject::connect(format, &QComboBox::currentIndexChanged, &dialog, fillSizes);
    QObject::connect(size, &QComboBox::currentIndexChanged, &dialog, fillRates);
    if (dialog.exec() != QDialog::Accepted) return false;
    const int f = format->currentIndex();
    const int s = size->currentIndex();
    // With no format or no size there is nothing to index, so OK then counts as Cancel.
    if (f < 0 || s < 0) return false;
    const sources::FormatChoice& chosen = record.formats[static_cast<std::size_t>(f)];
    const sources::SizeChoice& chosenSize = chosen.sizes[static_cast<std::size_t>(s)];
    record.pixelFormat = chosen.pixelFormat;
    record.width = chosenSize.width;
    record.height = chosenSize.height;
    const int r = rate->currentIndex();
    // Undoes the shift made by row 0: row 3 is intervals[2], and row 0 stores a default
    // FrameInterval.
    record.interval =
        r >= 1 ? chosenSize.intervals[static_cast<std::size_t>(r - 1)] : sources::FrameInterval{};
    return true;
}

// Only the preview interval, 1 to 60000, can be edited; the device's frame rate is a plain label
// for comparison.
bool showV4l2Display(sources::V4l2DisplayDialog& record, QWidget* parent, host::Prompts&) {
    FormDialog dialog(record.caption(), parent);
    QSpinBox* interval = dialog.addInt(sources::V4l2DisplayDialog::previewIntervalLabel,
                                       "previewIntervalMs", record.previewIntervalMs, 1, 60000);
    dialog.addRow("Device frame rate", new QLabel(intervalText(record.deviceInterval), &dialog));
    if (dialog.exec() != QDialog::Accepted) return false;
    record.previewIntervalMs = interval->value();
    return true;
}

// The limits come from the record type, so a change there reaches the form without an edit here.
bool showPreviewRate(sources::PreviewRateDialog& record, QWidget* parent, host::Prompts&) {
    using D = sources::PreviewRateDialog;
    FormDialog dialog(record.caption(), parent);
    QSpinBox* interval = dialog.addInt(D::intervalLabel, "intervalMs", record.intervalMs,
                                       D::minIntervalMs, D::maxIntervalMs);
    if (dialog.exec() != QDialog::Accepted) return false;
    record.intervalMs = interval->value();
    return true;
}

bool showV4l2Compression(sources::V4l2CompressionDialog& record, QWidget* parent, host::Prompts&) {
    using D = sources::V4l2CompressionDialog;
    FormDialog dialog(record.caption(), parent);
    auto* group = new QButtonGroup(&dialog);
    // The ids are the numeric values of RecordingFormat, so formatLabels must keep the order of
    // that enum.
    for (int i = 0; i < static_cast<int>(D::formatLabels.size()); ++i)
        group->addButton(
            dialog.addRadio(D::formatLabels[i], qPrintable(QStringLiteral("format%1").arg(i)),
                            static_cast<int>(record.format) == i),
            i);
    if (dialog.exec() != QDialog::Accepted) return false;
    // checkedId is -1 when no button is checked; max turns that into 0, so the cast does not
    // receive a negative number.
    record.format = static_cast<sources::RecordingFormat>(std::max(0, group->checkedId()));
    return true;
}

}  // namespace

void registerSourceDialogs(DialogRegistry& registry) {
    registry.add<sources::CameraTypeDialog>(showCameraType);
    registry.add<sources::PreviewRateDialog>(showPreviewRate);
    registry.add<sources::V4l2SourceDialog>(showV4l2Source);
    registry.add<sources::TwainSourceDialog>(showTwainSource);
    registry.add<sources::V4l2FormatDialog>(showV4l2Format);
    registry.add<sources::V4l2DisplayDialog>(showV4l2Display);
    registry.add<sources::V4l2CompressionDialog>(showV4l2Compression);
}

}  // namespace nj::qt
