#pragma once

#include "platform/lang/placeholders.h"

#include <QHash>
#include <QString>

#include <initializer_list>

namespace kelmora::report {

// Every text the report engine shows (preview, its dialogs, export names,
// messages) is read here by its identifier, when it is shown. The texts
// are those of the engine's table of interface texts (lang::reportTexts():
// English built in, replaced by a language's table at start-up); the few
// texts of this engine that the table does not carry have English texts
// here and follow the table as soon as it holds a text for them.
//
// "<Dialog>.<control>.<property>" reads one line of a dialog entry
// ("TfrxPreviewForm.PrintB.Hint"); "<Dialog>" alone reads its caption.
// Texts with "%d" and "%s" are filled in the order given.
QString reportText(const QString& id);
QString reportText(const QString& id, std::initializer_list<lang::MessageArg> args);

// The English texts of this engine's own identifiers (those the table
// does not carry).
const QHash<QString, QString>& ownEnglishReportTexts();

// A prepared-report file filter in Qt's form: the table's description of
// prepared reports with this engine's file pattern.
QString preparedReportFilter();

} // namespace kelmora::report
