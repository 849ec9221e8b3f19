#pragma once

#include <QString>
#include <QVector>

namespace kelmora::lang {

// The outcome of loading a language file into a component.
struct LoadResult {
    // The file that needed missing keys written into it but could not be
    // written; empty when everything needed was written.
    QString unwritablePath;
    // Why the file was not read at all (larger than the limit), naming it;
    // the texts stay as they were and nothing is written.
    QString refusal = {};

    bool written() const { return unwritablePath.isEmpty(); }
};

// A text of a component: its key in the language file and its text.
struct KeyText {
    QString key;
    QString text;
};

// Loads the texts of one form's section of a language file: each entry
// whose key the file holds with a non-empty text takes that text; every
// other entry keeps the text it comes with, and its key is written into the
// file with that text ("automatic creation"; a missing file is created).
// Keys only the file has are ignored. All additions are saved at once.
LoadResult loadSectionTexts(const QString& path, const QString& section, QVector<KeyText>& entries);

// What the message catalogues and the form translators have in common: a
// language file in the program folder and a switch that is turned on once.
class LangComponent {
public:
    virtual ~LangComponent() = default;

    // The language file's name without the folder.
    QString langFileName() const;
    // The full path: the program folder followed by the name.
    const QString& langFilePath() const { return m_path; }

    // Records the file in the program folder; while the component is on,
    // the file is loaded at once.
    LoadResult setLangFileName(const QString& name);

    bool isActive() const { return m_active; }

    // Switches the component on and loads its language file. Switching on
    // a component that is already on changes nothing. There is no way back.
    LoadResult activate();

protected:
    explicit LangComponent(const QString& langFileName);
    LangComponent(const LangComponent&) = default;
    LangComponent& operator=(const LangComponent&) = default;

    // Reads the file at langFilePath() into the component's texts.
    virtual LoadResult load() = 0;

private:
    QString m_path;
    bool m_active = false;
};

} // namespace kelmora::lang
