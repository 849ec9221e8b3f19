/*
 * Loads one section of a language file into a component's key/text pairs, and holds the file path
 * and the one-way switch that catalogues and form translators share. loadSectionTexts fills each
 * entry from the file or records it as missing, then saves all additions together. load() runs
 * only while the component is on, so a file name can be set before activate() without reading
 * anything.
 */
#include "platform/lang/lang_component.h"

#include "platform/core/program_folder.h"
#include "platform/lang/language_file.h"

#include <QFileInfo>

namespace kelmora::lang {

LoadResult loadSectionTexts(const QString& path, const QString& section, QVector<KeyText>& entries) {
    LanguageFile file(path);
    if (file.state() == LanguageFile::State::TooLarge) {
        LoadResult refused;
        refused.refusal = file.refusal();
        return refused;
    }
    for (KeyText& entry : entries) {
        const QString translated = file.text(section, entry.key);
        if (!translated.isEmpty())
            entry.text = translated;
        else
            file.addMissing(section, entry.key, entry.text);
    }
    LoadResult result;
    // save() is only attempted when something was added, so a file that lacks nothing is never
    // rewritten; a failed save keeps the texts already read.
    if (file.hasChanges() && !file.save())
        result.unwritablePath = path;
    return result;
}

LangComponent::LangComponent(const QString& langFileName)
    : m_path(langFileName.isEmpty() ? QString() : programFile(langFileName)) {}

QString LangComponent::langFileName() const {
    return QFileInfo(m_path).fileName();
}

LoadResult LangComponent::setLangFileName(const QString& name) {
    m_path = programFile(name);
    return m_active ? load() : LoadResult{};
}

LoadResult LangComponent::activate() {
    if (m_active)
        return {};
    m_active = true;
    return load();
}

} // namespace kelmora::lang
