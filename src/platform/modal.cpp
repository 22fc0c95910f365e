#include "modal.h"

#include <QDialog>

namespace jy {

std::function<void(QDialog &)> &ModalHook()
{
    static std::function<void(QDialog &)> hook;
    return hook;
}

int ShowModal(QDialog &dialog)
{
    if (auto &hook = ModalHook()) {
        dialog.setResult(0);
        dialog.show();
        hook(dialog);
        // A hook that leaves the dialog open closes it as the close box would.
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }
    return dialog.exec();
}

} // namespace jy
