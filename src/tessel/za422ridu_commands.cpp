// The main window's jog wheel and menu commands.

#include "za422ridu.h"

#include "JyAppU.h"
#include "JyDialog.h"
#include "SendMail.h"
#include "comnumberu.h"
#include "downloadu.h"
#include "filedialog.h"
#include "gpou.h"
#include "jpegimage.h"
#include "messages.h"
#include "savefile.h"
#include "selformatU.h"
#include "shellopen.h"
#include "supportcontacts.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr long double twopi = 6.283185307179586L;

// Ends a drag of the wheel when the window loses the pointer: a release then no longer
// reaches the wheel.
class TReleaseWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) {
            // While the window is destroyed it is no longer a Tza422ridf, and its hiding
            // then is no drag's end.
            if (auto *window = qobject_cast<Tza422ridf *>(watched))
                window->jogreleaselost();
        }
        return false;
    }
};

// What lies on the screen over the window, frame and menu included; where the platform
// cannot copy the screen, the window drawn into a picture of its outer size.
QImage windowpicture(QWidget &window)
{
    const QRect outer = window.frameGeometry();
    // The menu that ran the command has just closed: draw the window over the place it
    // left before the screen is copied, or the picture shows the menu.
    window.repaint();
    if (QScreen *screen = window.screen()) {
        const QImage shot =
            screen->grabWindow(0, outer.x() - screen->geometry().x(), outer.y() - screen->geometry().y(),
                               outer.width(), outer.height())
                .toImage();
        // A platform without a screen copy gives nothing or a blank of another size.
        if (!shot.isNull() && shot.size() == outer.size())
            return shot;
    }
    QImage picture(outer.size(), QImage::Format_RGB32);
    picture.fill(window.palette().color(QPalette::Window));
    QPainter p(&picture);
    window.render(&p, window.geometry().topLeft() - outer.topLeft());
    return picture;
}

} // namespace

void Tza422ridf::connectcommands()
{
    for (TShape *s : {Shape1, Shape2}) {
        s->OnMouseDown = [this](TShape *sender, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
            Shape1MouseDown(sender, b, m, p);
        };
        s->OnMouseUp = [this](TShape *sender, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
            Shape1MouseUp(sender, b, m, p);
        };
    }
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    installEventFilter(new TReleaseWatch(this));

    connect(Export1, &QAction::triggered, this, [this] { Export1Click(); });
    connect(mail1, &QAction::triggered, this, [this] { mail1Click(); });
    connect(EditFormats1, &QAction::triggered, this, [this] { EditFormats1Click(); });
    connect(Com1, &QAction::triggered, this, [this] { Com1Click(); });
    for (QAction *a : {Cues2, Loops1, GPO2})
        connect(a, &QAction::triggered, this, [this, a] { GPOSet1Click(a); });
    connect(Showclip1, &QAction::triggered, this, [this] { Showclip1Click(); });
    connect(English1, &QAction::triggered, this, [this] { English1Click(); });
    connect(French1, &QAction::triggered, this, [this] { French1Click(); });
    connect(English2, &QAction::triggered, this, [this] { English2Click(); });
    connect(French2, &QAction::triggered, this, [this] { French2Click(); });
    connect(All1, &QAction::triggered, this, [this] { All1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(OnlineSupport1, &QAction::triggered, this, [this] { OnlineSupport1Click(); });
}

// ---- the jog wheel ---------------------------------------------------------------------------

void Tza422ridf::Shape1MouseDown(TShape *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    jogstart = QCursor::pos().x();
    jogfirst = true;
    Timer1->start();
}

void Tza422ridf::Shape1MouseUp(TShape *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    Timer1->stop();
    if (Downloadf)
        Downloadf->sendjog(0);
}

void Tza422ridf::jogreleaselost()
{
    // Without this the keyboard would go on jogging at the last speed sent.
    if (Timer1->isActive())
        Shape1MouseUp(Shape1, Qt::NoButton, Qt::NoModifier, {});
}

void Tza422ridf::Timer1Timer()
{
    // A release that went to another window (a popup, the window manager) never reached
    // the wheel: the buttons are up, so the drag is over.
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        jogreleaselost();
        return;
    }
    const int d = std::clamp(QCursor::pos().x() - jogstart, -100, 100);
    if (jogfirst || d != jogprev) {
        if (Downloadf)
            Downloadf->sendjog(d);
    }
    jogfirst = false;
    jogprev = d;
    StatusBar1->panel(3)->setText(QString::number(d));
    knobangle -= 0.015L * d;
    if (knobangle > twopi)
        knobangle = 0;
    placeknob();
}

void Tza422ridf::placeknob()
{
    // Rounded to nearest, halves to even.
    const long r = std::lrint((Shape1->width() - Shape2->width()) / 2.0L);
    const long s = std::lrint(std::sin(knobangle) * (r - 5));
    const long c = std::lrint(std::cos(knobangle) * (r - 5));
    Shape2->move(int(Shape1->x() + r - s), int(Shape1->y() + r - c));
}

// ---- picture and mail ------------------------------------------------------------------------

QString Tza422ridf::jpegname() const
{
    const QString file = st.kbdsettings.curfile();
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // A leading dot belongs to the name, not to an extension.
    const bool hasext = dot > slash + 1;
    return (hasext ? file.left(dot) : file) + QStringLiteral(".JPEG");
}

void Tza422ridf::Export1Click()
{
    // With no current file the picture would become a hidden ".JPEG" in whatever the
    // working folder is.
    if (st.kbdsettings.curfile().isEmpty()) {
        report(QStringLiteral("No key definition file to name the picture after: save the layout first"));
        return;
    }
    const QString name = jpegname();
    QString error;
    const QByteArray jpeg = jy::JpegBytes(windowpicture(*this), 90, &error);
    if (jpeg.isEmpty()) {
        report(QStringLiteral("Cannot create file \"%1\". %2").arg(name, error));
        return;
    }
    if (const jy::TSaveResult r = jy::savewhole(name, jpeg); !r)
        report(QStringLiteral("Cannot create file \"%1\". %2").arg(name, fileerrortext(r.error, r.err)));
}

void Tza422ridf::mail1Click()
{
    TMAPIMail mail(this);
    mail.Subject = QStringLiteral("tessel");
    mail.Body = QStringLiteral("Hi,\r\n\r\nbest regards ");
    mail.Recipients = supportcontacts().mailrecipients;
    // Only a current file has a picture to attach (Export refuses without one).
    if (!st.kbdsettings.curfile().isEmpty())
        mail.Attachments = {jpegname()};
    mail.EditDialog = true;
    try {
        if (mail.Send())
            return;
    } catch (const std::exception &e) {
        JyShowException(QString::fromLocal8Bit(e.what()));
        return;
    }
    // Nothing reached a mail program: say so, or the user waits for a window that never comes.
    QString why = jy::MapiSendFailure();
    if (why.isEmpty())
        why = MapiErrorText(mail.LastError);
    jy::ShowMessage(QStringLiteral("The mail could not be handed to the mail program: ") + why);
}

// ---- manuals and help ------------------------------------------------------------------------

void Tza422ridf::openfile(const QString &name)
{
    jy::OpenFolderDocument(st.kbdsettings.progdir(), name);
}

void Tza422ridf::English1Click() { openfile(QStringLiteral("tessel.pdf")); }
void Tza422ridf::French1Click() { openfile(QStringLiteral("tessel_fr.pdf")); }
void Tza422ridf::English2Click() { openfile(QStringLiteral("monitor.pdf")); }
void Tza422ridf::French2Click() { openfile(QStringLiteral("monitor_fr.pdf")); }

void Tza422ridf::All1Click()
{
    jy::TFileDialogRequest rq;
    rq.defaultExt = QStringLiteral(".pdf");
    rq.filter = QStringLiteral("PDF Manuals (*.pdf)|*.pdf;*.PDF");
    rq.initialDir = st.kbdsettings.progdir();
    rq.fileName = QStringLiteral("ZeRuvadu.pdf");
    // Manuals live in the program folder, whichever folder the choice came from.
    if (const std::optional<QString> chosen = jy::GetFileName(rq, this))
        openfile(QFileInfo(*chosen).fileName());
}

void Tza422ridf::About1Click() { ShowAbout(); }

void Tza422ridf::OnlineSupport1Click()
{
    const QString text = QStringLiteral("Online Support is only available by prior agreement\rTelephone ")
                         + supportcontacts().supportphone;
    if (DlgQuery(this, text, QStringLiteral("OnLine Support")) == 2)
        return;
    const QString dir = st.kbdsettings.progdir();
    const QString program = dir + QStringLiteral("jyhelp2");
    if (!QFileInfo(program).isFile()) {
        jy::ShowMessage(program + QStringLiteral("  Not Found"));
        return;
    }
    jy::StartProgram(program, dir);
}

// ---- port, editors, option -------------------------------------------------------------------

void Tza422ridf::Com1Click()
{
    if (!Downloadf)
        return;
    Downloadf->Port1Click();
    // The chooser's text when the port opened, "Com?" when it did not.
    showport(Downloadf->Port1->text());
}

void Tza422ridf::showport(const QString &name) { Com1->setText(name); }

void Tza422ridf::EditFormats1Click()
{
    if (!SelFormatF)
        return;
    SelFormatF->BitBtn2->show();
    SelFormatF->show();
}

void Tza422ridf::GPOSet1Click(QAction *Sender)
{
    if (GPOF && Sender)
        GPOF->showmode(Sender->data().toInt());
}

void Tza422ridf::Showclip1Click()
{
    // The check mark follows the option, whether the menu toggled it already or not.
    const bool on = !st.kbdsettings.showclip();
    Showclip1->setChecked(on);
    st.kbdsettings.setShowclip(on);
    st.kbdsettings.saveconfig();   // an error is reported by the settings record
}
