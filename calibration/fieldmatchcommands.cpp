/*
 * Ties the field-matching functions to their menu keys. Two items call one method directly, while
 * the third runs both under a wait cursor, then refreshes the display and logs.
 */
#include "calibration/fieldmatchcommands.h"

#include "calibration/fieldmatching.h"

namespace nj::calibration {

void matchCsThenBmesCommand(const FieldMatchContext& c) {
    c.host.pushWaitCursor();
    matchFields(c.image);
    c.host.popWaitCursor();
    c.showChangedImage();
    c.host.statusLog(fieldsMatchedLine);
}

CommandRule matchCsThenBmesRule(const imagefiles::WorkingImage& image) {
    return {image.meta.imageValid, false};
}

// Each handler copies c, but the image and host inside it are references and must outlive the
// registry entries.
void registerFieldMatchCommands(common::CommandRegistry& registry, const FieldMatchContext& c) {
    registry.add(matchCsKey, "Match using CS method", [c] { matchFieldsCs(c.image); });
    registry.add(matchBmesKey, "Match using BMES method", [c] { matchFieldsBmes(c.image); });
    registry.add(
        matchCsThenBmesKey, "Match using CS then BMES method", [c] { matchCsThenBmesCommand(c); },
        [c] { return commandState(matchCsThenBmesRule(c.image)); });
}

}  // namespace nj::calibration
