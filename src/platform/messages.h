#pragma once
// Message boxes of both programs. While MessageBoxHook() is set it answers in
// place of the box, so that tests never wait for a person.

#include <QString>
#include <functional>

namespace jy {

enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
enum : int { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNO = 2, MB_YESNOCANCEL = 3 };

// The application title: the caption of plain message boxes, and where the programs
// leave their start-up marks. It is kept apart from Qt's application display name,
// which Qt would append to every window title.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// caption empty = the application title; detail = optional detail text;
// returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO).
int MessageBox(const QString &text, const QString &caption = {}, const QString &detail = {},
               int buttons = MB_OK);
void ShowMessage(const QString &text, const QString &detail = {});
std::function<int(const QString &text, const QString &caption, const QString &detail, int buttons)> &
MessageBoxHook();

} // namespace jy
