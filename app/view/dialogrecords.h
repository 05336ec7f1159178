#pragma once
// Every dialog record the core can show, in one list. The Qt dialog
// registry, the test host and the dialog tests all go through this list, so
// a record without its window dialog cannot go unnoticed: add a new record
// here in the same change that adds it to the core.
#include <cstddef>
#include <type_traits>
#include <typeinfo>

#include "app/view/contrastdialog.h"
#include "app/view/fitsheaderdialog.h"
#include "calibration/analysisdialogs.h"
#include "calibration/darkdialogs.h"
#include "calibration/pixelfilterdialogs.h"
#include "capture/avicapturecommand.h"
#include "capture/capturesetupadvanced.h"
#include "capture/capturesetupdialog.h"
#include "capture/quicksetupdialog.h"
#include "capture/quicksetupkeypad.h"
#include "capture/rawmatrixdialog.h"
#include "capture/videorecordcommand.h"
#include "guiding/guidesetup.h"
#include "guiding/scopepad.h"
#include "imagefiles/fits16.h"
#include "ports/cameraportdialog.h"
#include "ports/sac8dialog.h"
#include "ports/serialdevicesdialog.h"
#include "remote/externalcommands.h"
#include "remote/ftpcommands.h"
#include "sources/cameratype.h"
#include "sources/indicameradialog.h"
#include "sources/previewratedialog.h"
#include "sources/twainsource.h"
#include "sources/v4l2dialogs.h"
#include "stacking/stackingdialogs.h"

namespace nj::app {

template <class... Records>
struct DialogRecordList {
    static_assert((std::is_base_of_v<host::DialogModel, Records> && ...));
    static constexpr std::size_t size = sizeof...(Records);

    template <class T>
    static constexpr bool contains = (std::is_same_v<T, Records> || ...);

    // Calls visit.template operator()<T>() for every record type, in list order.
    template <class Visit>
    static void forEach(Visit&& visit) {
        (visit.template operator()<Records>(), ...);
    }

    // Whether a record's dynamic type is one of the list.
    static bool holds(const std::type_info& type) { return ((type == typeid(Records)) || ...); }
};

using DialogRecords = DialogRecordList<
    // Image files and the display.
    imagefiles::SaturateOrScaleDialog, FitsHeaderDialog, ContrastDialog,
    // Calibration and analysis.
    calibration::ScaleDarkDialog, calibration::DarkOffsetDialog, calibration::StarCountDialog,
    calibration::ColdPixelDialog,
    // Capture.
    capture::CaptureSetupDialog, capture::AdvancedCaptureDialog, capture::QuickSettingsDialog,
    capture::KeypadDialog, capture::RawMatrixDialog, capture::AviFilePropertiesDialog,
    capture::VideoRecordDialog,
    // Ports and the camera control lines.
    ports::LogExposureDialog, ports::CameraControlPortDialog, ports::ParallelPortInitDialog,
    ports::Sac8CameraDialog, ports::TwainWindowTitleDialog, ports::SerialDevicesDialog,
    // Frame sources.
    sources::CameraTypeDialog, sources::PreviewRateDialog, sources::TwainSourceDialog,
    sources::V4l2SourceDialog, sources::V4l2FormatDialog, sources::V4l2DisplayDialog,
    sources::V4l2CompressionDialog, sources::IndiCameraDialog,
    // Registration, combining, drift and the video tools.
    stacking::AlignmentOptionsDialog, stacking::DifferenceFactorsDialog, stacking::DriftDialog,
    stacking::AviFramesDialog, stacking::SharpestFramesDialog, stacking::LogCombineSetupDialog,
    // Guiding.
    guiding::GuideSetupDialog, guiding::ScopePadDialog,
    // Remote control, shell command, external port and FTP.
    remote::ExternalPortDialog, remote::ShellCommandDialog, remote::FtpSetupDialog>;

}  // namespace nj::app
