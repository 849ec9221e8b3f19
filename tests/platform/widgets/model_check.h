#pragma once

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

namespace kelmora::test {

// Qt's model tester on a model for as long as this object lives: it checks
// the model's answers (row and column counts, indexes, parents, data of
// every role) when made and again after every signal the model sends
// (resets, rows inserted and removed, layout and data changes). Each rule
// it finds broken fails the running test with the tester's words.
//
// The tester walks the rows the model holds after each change: a test
// that counts the records the model has read must not run under it.
class ModelCheck {
public:
    explicit ModelCheck(QAbstractItemModel* model) {
        reports().clear();
        m_previous = qInstallMessageHandler(&collect);
        previousHandler() = m_previous;
        // The tester goes with the model when the model goes first.
        m_tester = new QAbstractItemModelTester(
            model, QAbstractItemModelTester::FailureReportingMode::Warning, model);
        // The tester of Qt 6.4 calls fetchMore() itself while it handles a
        // model reset, before it has taken the reset as ended, and then
        // reports the rows fetchMore() inserts as inserted within the reset.
        // The tests fetch more rows themselves, as a view does.
        m_tester->setUseFetchMore(false);
    }
    ~ModelCheck() {
        delete m_tester;
        qInstallMessageHandler(m_previous);
        for (const QString& report : reports())
            ADD_FAILURE() << "item model rule broken: " << report.toStdString();
        reports().clear();
    }
    ModelCheck(const ModelCheck&) = delete;
    ModelCheck& operator=(const ModelCheck&) = delete;

private:
    static QStringList& reports() {
        static QStringList all;
        return all;
    }
    static QtMessageHandler& previousHandler() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // The tester's reports are kept; every other message goes where it went.
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (context.category && qstrcmp(context.category, "qt.modeltest") == 0 && type != QtDebugMsg) {
            reports() << text;
            return;
        }
        if (QtMessageHandler previous = previousHandler())
            previous(type, context, text);
    }

    QPointer<QAbstractItemModelTester> m_tester;
    QtMessageHandler m_previous = nullptr;
};

} // namespace kelmora::test
