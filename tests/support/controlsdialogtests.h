#pragma once
// Answers to the generic controls dialog as a user gives them: a menu entry
// picked by its text, taken by the device at once as the shell does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sources/v4l2dialogs.h"

namespace nj::test {

// False (and a test failure) when the control or the entry is missing.
inline bool pickMenuEntry(sources::V4l2SourceDialog& dialog, const std::string& control,
                          const std::string& entry) {
    const auto found =
        std::find_if(dialog.controls.begin(), dialog.controls.end(),
                     [&](const sources::DeviceControl& c) { return c.name == control; });
    EXPECT_NE(found, dialog.controls.end()) << control;
    if (found == dialog.controls.end()) return false;
    const auto item =
        std::find_if(found->menuItems.begin(), found->menuItems.end(),
                     [&](const sources::ControlMenuItem& m) { return m.label == entry; });
    EXPECT_NE(item, found->menuItems.end()) << control << ": " << entry;
    if (item == found->menuItems.end()) return false;
    dialog.controls = dialog.applyControl(found->id, item->value);
    return true;
}

}  // namespace nj::test
