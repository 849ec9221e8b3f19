#pragma once

#include "platform/widgets/form_translator.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

namespace kelmora::lang {
class LangComponent;
}

// The About box: the product's name and version. It follows the main
// window's language: on every showing it takes over the main translator's
// language file and is switched on when the main translator is.
// Created for one showing, modally, with the main window as owner.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(const kelmora::lang::LangComponent& mainTranslator, QWidget* owner = nullptr);
    ~TAboutBox() override;

    kelmora::widgets::FormTranslator& translator() { return smlFormLangRes1; }

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutBox> ui;
    const kelmora::lang::LangComponent& m_mainTranslator;
    kelmora::widgets::FormTranslator smlFormLangRes1;
};
