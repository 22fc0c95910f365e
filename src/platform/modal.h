#pragma once
// Modal showing of the programs' dialogs. While ModalHook() is set, the dialog is shown
// without a loop of its own and the hook acts in place of the user, so that tests never
// wait for a person.

#include <QDialog>
#include <functional>

namespace jy {

// Returns the dialog's modal result (1 OK, 2 Cancel, 3 Abort, ...).
int ShowModal(QDialog &dialog);
std::function<void(QDialog &dialog)> &ModalHook();

} // namespace jy

// The test seam of a dialog D that callers show modally: while D::ShowHook() is
// set, showmodal prepares the dialog as for a showing and lets the hook act in
// place of the user; otherwise the dialog is shown through ShowModal.
template <class D>
struct TShowHook {
    static std::function<void(D &)> &ShowHook()
    {
        static std::function<void(D &)> hook;
        return hook;
    }

protected:
    static int showmodal(D &dialog, const std::function<void()> &prepare = {})
    {
        if (const auto hook = ShowHook()) { // a copy: the hook may clear the seam
            dialog.setResult(0);
            if (prepare)
                prepare();
            hook(dialog);
            return dialog.result();
        }
        return jy::ShowModal(dialog);
    }
};
