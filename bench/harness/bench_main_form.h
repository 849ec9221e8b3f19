#pragma once

#include "data/main_form_link.h"
#include "i18n/catalogues.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace kelmora::bench {

// The main window as the rules see it in a benchmark: the catalogue's
// English texts, questions answered Yes; a message means a rule refused.
class BenchMainForm : public data::MainFormLink {
public:
    BenchMainForm() {
        for (const lang::KeyText& line : i18n::mainWindowMessages())
            texts.insert(line.key.toLower(), line.text);
    }
    QString text(const QString& key) const override { return texts.value(key.toLower()); }
    void showMessage(const QString& text) override { messages << text; }
    bool confirmWarning(const QString&) override { return true; }
    void setLookupButtonsEnabled(data::LookupButtonGroup, bool) override {}
    QHash<QString, QString> texts;
    QStringList messages;
};

} // namespace kelmora::bench
