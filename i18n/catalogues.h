#pragma once

#include "platform/lang/msg_lang_res.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace kelmora::i18n {

// The forms owning the catalogues: their sections in the constants files.
QString mainFormName();   // "MainForm"
QString signInFormName(); // "SplashForm"

// The main window's built-in lines: its own keys, then one key "Str" +
// identifier for each of the 128 grid and editor texts, then one for each
// message of the dataset layer (lang::messageTexts()).
QVector<lang::KeyText> mainWindowMessages();
// The sign-in dialog's eight built-in lines.
QVector<lang::KeyText> signInMessages();

// The identifiers of the grid and editor texts, in catalogue order; the
// catalogue key of each is "Str" + identifier.
QStringList gridTextIdentifiers();
// The identifiers of the dataset layer's messages, in catalogue order.
QStringList messageTextIdentifiers();

// The catalogues as the two forms declare them: off, English texts. The
// main window's carries the file name "Kelmora.Constants.English".
lang::MsgLangRes makeMainWindowCatalogue();
lang::MsgLangRes makeSignInCatalogue();

} // namespace kelmora::i18n
