#include "platform/lang/language_switch.h"
#include "tests/support/program_folder_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace kelmora::lang;

namespace {

// A component that records its loads in a shared log and can be made to
// fail its write-back.
class RecordingComponent : public LangComponent {
public:
    // The file name goes to LangComponent; an empty one leaves the component without a file name
    // until a switch sets one.
    RecordingComponent(QString role, QStringList* log, const QString& fileName = QString())
        : LangComponent(fileName)
        , m_role(std::move(role))
        , m_log(log) {}
    // When set, load() returns a LoadResult holding the component's file path, which the switch
    // functions report as a file that could not be written.
    bool failWrites = false;

protected:
    // The log records the file name at the time of loading, so it shows which language file each
    // switch chose.
    LoadResult load() override {
        m_log->push_back(m_role + QStringLiteral(" loads ") + langFileName());
        return failWrites ? LoadResult{langFilePath()} : LoadResult{};
    }

private:
    QString m_role;
    // Not owned; the log it points to must outlive the component.
    QStringList* m_log;
};

class LanguageSwitchTest : public kelmora::test::ProgramFolderTest {
protected:
    // The hooks are the report texts (given the language), then the grid texts, then the message
    // texts; each call only adds its line to the log.
    MainWindowLanguageHooks hooks() {
        return {
            [this](const QString& language) { log.push_back(QStringLiteral("report texts ") + language); },
            [this] { log.push_back(QStringLiteral("grid texts")); },
            [this] { log.push_back(QStringLiteral("message texts")); }};
    }
    MessageSink sink() {
        return [this](const QString& message) { messages.push_back(message); };
    }

    QStringList log;
    QStringList messages;
};

// As the cases show, letters (non-ASCII ones too), digits, "-" and "_" pass. Empty names, blanks,
// path separators, dots, colons, line breaks and wildcards do not.
TEST(LanguageNames, OnlyPlainNamesAreTaken) {
    const struct {
        QString name;
        bool plain;
    } cases[] = {
        {QStringLiteral("German"), true},
        {QStringLiteral("english"), true},
        {QStringLiteral("Pt-BR_2"), true},
        {QStringLiteral("T\u00FCrk\u00E7e"), true},
        {QString(), false},
        {QStringLiteral("Ger man"), false},
        {QStringLiteral("German "), false},
        {QStringLiteral("../German"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("Ger.man"), false},
        {QStringLiteral("x:y"), false},
        {QStringLiteral("German\n"), false},
        {QStringLiteral("*"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlainLanguageName(c.name), c.plain) << c.name.toStdString();
}

// Only the exact name "English" loads nothing and leaves both components inactive. "english" is
// handled like any other language and loads files with that exact spelling. The report and grid
// hooks run only for names in languagesWithComponentTexts, which "Polish" is not.
TEST_F(LanguageSwitchTest, MainWindowSwitchesInItsOrder) {
    const QStringList noHooks;
    const struct {
        QString language;
        QStringList expectedLog;
    } cases[] = {
        {QStringLiteral("English"), {}},
        {QStringLiteral("german"),
         {QStringLiteral("translator loads Kelmora.Forms.german"),
          QStringLiteral("catalogue loads Kelmora.Constants.german"), QStringLiteral("message texts")}},
        {QStringLiteral("english"),
         {QStringLiteral("translator loads Kelmora.Forms.english"),
          QStringLiteral("catalogue loads Kelmora.Constants.english"), QStringLiteral("message texts")}},
        {QStringLiteral("Polish"),
         {QStringLiteral("translator loads Kelmora.Forms.Polish"),
          QStringLiteral("catalogue loads Kelmora.Constants.Polish"), QStringLiteral("message texts")}},
    };
    for (const auto& c : cases) {
        log.clear();
        // The starting name "English.Lang" is replaced by "Kelmora.Forms.<language>" once the
        // switch loads.
        RecordingComponent translator(QStringLiteral("translator"), &log, QStringLiteral("English.Lang"));
        RecordingComponent catalogue(QStringLiteral("catalogue"), &log,
                                     QStringLiteral("Kelmora.Constants.English"));
        // The language name is returned as given, in its own spelling.
        EXPECT_EQ(switchMainWindowLanguage(c.language, translator, catalogue, hooks(), sink()), c.language);
        EXPECT_EQ(log, c.expectedLog) << c.language.toStdString();
        // Each component is active exactly when the switch loaded files.
        EXPECT_EQ(translator.isActive(), !c.expectedLog.isEmpty());
        EXPECT_EQ(catalogue.isActive(), !c.expectedLog.isEmpty());
    }
    for (const QString& language : languagesWithComponentTexts()) {
        log.clear();
        RecordingComponent translator(QStringLiteral("translator"), &log);
        RecordingComponent catalogue(QStringLiteral("catalogue"), &log);
        switchMainWindowLanguage(language, translator, catalogue, hooks(), sink());
        EXPECT_EQ(log,
                  QStringList({QStringLiteral("translator loads Kelmora.Forms.") + language,
                               QStringLiteral("catalogue loads Kelmora.Constants.") + language,
                               QStringLiteral("message texts"), QStringLiteral("report texts ") + language,
                               QStringLiteral("grid texts")}));
    }
    EXPECT_TRUE(messages.isEmpty());
}

// A rejected name falls back to englishLanguage(): nothing is loaded, the translator stays
// inactive with its earlier file name, and exactly one message quotes the rejected name.
TEST_F(LanguageSwitchTest, NamesThatAreNotPlainFallBackToEnglishWithOneWarning) {
    for (const QString& language : {QStringLiteral("../German"), QStringLiteral("/tmp/x"), QString(),
                                    QStringLiteral("Ger man"), QStringLiteral("German.bak")}) {
        log.clear();
        messages.clear();
        RecordingComponent translator(QStringLiteral("translator"), &log, QStringLiteral("English.Lang"));
        RecordingComponent catalogue(QStringLiteral("catalogue"), &log);
        EXPECT_EQ(switchMainWindowLanguage(language, translator, catalogue, hooks(), sink()),
                  englishLanguage());
        EXPECT_TRUE(log.isEmpty());
        EXPECT_FALSE(translator.isActive());
        EXPECT_EQ(translator.langFileName(), QStringLiteral("English.Lang"));
        ASSERT_EQ(messages.size(), 1) << language.toStdString();
        EXPECT_TRUE(messages[0].contains(language));

        // Given once in the run: the next switch of the same name is silent.
        messages.clear();
        // A warning already given in the run is not repeated by a later switch, not even by the
        // other switch function.
        EXPECT_EQ(switchSignInLanguage(language, translator, catalogue, sink()), englishLanguage());
        EXPECT_TRUE(log.isEmpty());
        EXPECT_TRUE(messages.isEmpty());
    }
}

// The sign-in switches first, then the main window to the same language,
// then each dialog that follows it: every warning appears once in the run.
TEST_F(LanguageSwitchTest, EachWarningAppearsOnceInTheRun) {
    // The calls follow the program's own order: sign-in, main window, then the same dialog
    // following the main translator twice.
    const auto run = [&](const QString& language, bool failWrites) {
        RecordingComponent signInTranslator(QStringLiteral("sign-in"), &log);
        RecordingComponent signInCatalogue(QStringLiteral("sign-in catalogue"), &log);
        RecordingComponent translator(QStringLiteral("translator"), &log);
        RecordingComponent catalogue(QStringLiteral("catalogue"), &log);
        RecordingComponent dialog(QStringLiteral("dialog"), &log);
        for (RecordingComponent* c : {&signInTranslator, &signInCatalogue, &translator, &catalogue, &dialog})
            c->failWrites = failWrites;
        switchSignInLanguage(language, signInTranslator, signInCatalogue, sink());
        switchMainWindowLanguage(language, translator, catalogue, hooks(), sink());
        followMainTranslator(translator, dialog, sink());
        followMainTranslator(translator, dialog, sink());
    };
    // The rejected name reaches four calls, yet only one warning is given.
    run(QStringLiteral("Ger man"), false);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Ger man")));

    messages.clear();
    // The sign-in, main and dialog components fail on the same two files, and the run gives one
    // combined message: the Forms path, then the Constants path, joined by ", ".
    run(QStringLiteral("German"), true);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Unable to write to ") +
                          home.filePath(QStringLiteral("Kelmora.Forms.German")) + QStringLiteral(", ") +
                          home.filePath(QStringLiteral("Kelmora.Constants.German"))});

    // A file not reported before still is, alone.
    messages.clear();
    // A French file name has not been reported in this run, so its failure is still reported.
    RecordingComponent other(QStringLiteral("other"), &log, QStringLiteral("Kelmora.Forms.French"));
    other.failWrites = true;
    RecordingComponent mainOther(QStringLiteral("main"), &log, QStringLiteral("Kelmora.Forms.French"));
    // Without activation the follower would only copy the name and load nothing, so no failure
    // would arise.
    mainOther.activate();
    followMainTranslator(mainOther, other, sink());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Unable to write to ") +
                                    home.filePath(QStringLiteral("Kelmora.Forms.French"))});
}

// A failed write-back does not stop the switch: the catalogue still becomes active and every hook
// still runs.
TEST_F(LanguageSwitchTest, FailedWriteBackCompletesTheSwitchAndWarnsOnce) {
    RecordingComponent translator(QStringLiteral("translator"), &log);
    RecordingComponent catalogue(QStringLiteral("catalogue"), &log);
    translator.failWrites = true;
    catalogue.failWrites = true;
    switchMainWindowLanguage(QStringLiteral("German"), translator, catalogue, hooks(), sink());

    // Five entries: two loads plus the message, report and grid hooks, ending with the grid texts.
    EXPECT_EQ(log.size(), 5);
    EXPECT_EQ(log.back(), QStringLiteral("grid texts"));
    EXPECT_TRUE(catalogue.isActive());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Unable to write to ") +
                               home.filePath(QStringLiteral("Kelmora.Forms.German")) + QStringLiteral(", ") +
                               home.filePath(QStringLiteral("Kelmora.Constants.German")));
}

// The sign-in switch calls no hooks; with a failing translator there is one warning, but only when
// a load happened.
TEST_F(LanguageSwitchTest, SignInSwitchesTranslatorThenCatalogue) {
    const struct {
        QString language;
        QStringList expectedLog;
    } cases[] = {
        {QStringLiteral("English"), {}},
        {QStringLiteral("German"),
         {QStringLiteral("translator loads Kelmora.Forms.German"),
          QStringLiteral("catalogue loads Kelmora.Constants.German")}},
        {QStringLiteral("english"),
         {QStringLiteral("translator loads Kelmora.Forms.english"),
          QStringLiteral("catalogue loads Kelmora.Constants.english")}},
    };
    for (const auto& c : cases) {
        log.clear();
        RecordingComponent translator(QStringLiteral("translator"), &log);
        RecordingComponent catalogue(QStringLiteral("catalogue"), &log);
        translator.failWrites = true;
        messages.clear();
        EXPECT_EQ(switchSignInLanguage(c.language, translator, catalogue, sink()), c.language);
        EXPECT_EQ(log, c.expectedLog) << c.language.toStdString();
        EXPECT_EQ(messages.size(), c.expectedLog.isEmpty() ? 0 : 1);
    }
}

// A follower always copies the main translator's file name, resolved in the program folder, but
// loads and becomes active only when the main translator is active.
TEST_F(LanguageSwitchTest, FollowersCopyTheNameAndSwitchOnOnlyWithTheMainTranslator) {
    RecordingComponent mainTranslator(QStringLiteral("main"), &log, QStringLiteral("English.Lang"));

    RecordingComponent dialog(QStringLiteral("dialog"), &log);
    followMainTranslator(mainTranslator, dialog, sink());
    EXPECT_EQ(dialog.langFileName(), QStringLiteral("English.Lang"));
    EXPECT_EQ(dialog.langFilePath(), home.filePath(QStringLiteral("English.Lang")));
    EXPECT_FALSE(dialog.isActive());
    EXPECT_TRUE(log.isEmpty());

    mainTranslator.setLangFileName(QStringLiteral("Kelmora.Forms.German"));
    // Once the main translator points to the German forms file and is active, a new follower loads
    // that same file.
    mainTranslator.activate();
    log.clear();
    RecordingComponent nextDialog(QStringLiteral("dialog"), &log);
    nextDialog.failWrites = true;
    followMainTranslator(mainTranslator, nextDialog, sink());
    EXPECT_TRUE(nextDialog.isActive());
    EXPECT_EQ(log, QStringList{QStringLiteral("dialog loads Kelmora.Forms.German")});
    // The follower's failed write-back is reported once through the sink.
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
