// The downloader's product items show whole, in the field and in the list, at the
// form's size and with the installed faces.

#include "testport.h"
#include "zorozuraziu.h"

#include "comnumberu.h"
#include "messages.h"
#include "products.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ProductItems, ShowWholeInTheFieldAndTheList)
{
    QTemporaryDir dir, runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // No device here: a port that does not open is not what is tested.
    qputenv("JY_COM1", "/nonexistent/tty");
    jy::MessageBoxHook() = [](const QString &, const QString &, const QString &, int) { return jy::IDOK; };
    TComNumberF::ShowHook() = [](TComNumberF &c) { c.done(2); };
    {
        TDownloadState state(dir.path());
        TComNumberF chooser;
        TZoRozuraziF w(state, chooser, {});
        w.show();
        QComboBox *c = w.product;
        EXPECT_EQ(c->geometry(), QRect(34, 48, 159, 21));
        ASSERT_EQ(c->count(), int(products.size()));

        const QLineEdit *e = c->lineEdit();
        for (int i = 0; i < c->count(); ++i) {
            SCOPED_TRACE(c->itemText(i).toStdString());
            c->setCurrentIndex(i);
            // The line edit keeps 2 pixels of its own on each side.
            EXPECT_LE(QFontMetrics(e->font()).horizontalAdvance(c->currentText()), e->contentsRect().width() - 4);
        }

        c->showPopup();
        QAbstractItemView *v = c->view();
        ASSERT_TRUE(v->isVisible());
        for (int i = 0; i < c->count(); ++i) {
            SCOPED_TRACE(c->itemText(i).toStdString());
            QStyleOptionViewItem opt;
            opt.initFrom(v);
            opt.font = v->font();
            const QModelIndex index = v->model()->index(i, 0);
            EXPECT_LE(v->itemDelegate()->sizeHint(opt, index).width(), v->viewport()->width());
        }
        c->hidePopup();
    }
    jy::MessageBoxHook() = nullptr;
    TComNumberF::ShowHook() = nullptr;
    restoreport1();
    qunsetenv("XDG_RUNTIME_DIR");
}
