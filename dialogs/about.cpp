/*
 * Shows the About box, a fixed-size dialog whose product name is drawn at 13 pixels and whose OK
 * button accepts. Its translator starts on English.Lang and leaves out the controls that
 * aboutBoxIgnoredControls lists. Each non-spontaneous showing makes it follow the main translator,
 * and messages from that step go to dialogs().message.
 */
#include "dialogs/about.h"

#include "platform/lang/language_switch.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"
#include "ui_about.h"

#include <QShowEvent>

using namespace kelmora;

TAboutBox::TAboutBox(const lang::LangComponent& mainTranslator, QWidget* owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TAboutBox>())
    , m_mainTranslator(mainTranslator)
    , smlFormLangRes1(this, widgets::aboutBoxIgnoredControls(), QStringLiteral("English.Lang")) {
    ui->setupUi(this);
    setFixedSize(298, 202);
    QFont nameFont = ui->ProductName->font();
    nameFont.setPixelSize(13);
    ui->ProductName->setFont(nameFont);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormShow() {
    lang::followMainTranslator(m_mainTranslator, smlFormLangRes1, [this](const QString& message) {
        kelmora::ui::dialogs().message(this, message);
    });
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, such as un-minimizing, are skipped, so only an explicit show or exec
    // re-reads the language.
    if (!event->spontaneous())
        kelmora::ui::guarded(this, [this] { FormShow(); });
}
