#pragma once
// Modal showing of the programs' dialogs. While ModalHook() is set, the dialog is shown
// without a loop of its own and the hook acts in place of the user, so that tests never
// wait for a person.

#include <functional>

class QDialog;

namespace jy {

// Returns the dialog's modal result (1 OK, 2 Cancel, 3 Abort, ...).
int ShowModal(QDialog &dialog);
std::function<void(QDialog &dialog)> &ModalHook();

} // namespace jy
