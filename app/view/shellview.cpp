/*
 * Answers whether the present capture settings keep images from being saved.
 */
#include "app/view/shellview.h"

#include "app/view/viewlayout.h"

namespace nj::app {

bool ShellView::imageSavingDisabled() const {
    // The app:: is needed, because the plain name would find this member instead.
    return app::imageSavingDisabled(p_.captureSettings);
}

}  // namespace nj::app
