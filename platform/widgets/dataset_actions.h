#pragma once

#include "platform/db/data_source.h"

#include <QAction>
#include <QList>
#include <QPointer>
#include <QString>

namespace kelmora::db {
class DataSet;
class DataSource;
} // namespace kelmora::db

namespace kelmora::ui {

// One of the ten standard actions of a record page's toolbar on a data
// source. It runs its operation on the data source's dataset inside
// guarded() (a rule's refusal ends it quietly or with its message) and
// keeps itself enabled as the dataset allows:
//   First, Prior   open and not at the beginning (bof)
//   Next, Last     open and not at the end (eof)
//   Insert         the dataset can be modified
//   Delete         it can be modified and is not empty
//   Edit           it can be modified and is not being edited
//   Post, Cancel   a record is being edited or inserted
//   Refresh        the dataset is open
// A post or a move takes the pending values of the controls bound to the
// dataset first (the dataset asks for them). Delete asks nothing: the
// dataset's rules do.
class DataSetAction : public QAction {
    Q_OBJECT
public:
    enum class Verb { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

    DataSetAction(Verb verb, db::DataSource* source, QObject* parent = nullptr);

    Verb verb() const { return m_verb; }
    db::DataSource* dataSource() const { return m_source; }
    void setDataSource(db::DataSource* source);

    // Whether the action is enabled for the dataset as it is now.
    static bool enabledFor(Verb verb, db::DataSet* dataSet);
    // "First", "Prior", ...: the part of the action's name.
    static QString verbName(Verb verb);

    void updateEnabled();

private:
    void run();

    Verb m_verb;
    QPointer<db::DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
};

// The ten actions of a group on a data source, in toolbar order, named
// "DataSet" + verb + group ("DataSetPostWO"), owned by `parent`. Their
// texts are the caller's (the form's declaration or its translator).
QList<DataSetAction*> createDatasetActions(QObject* parent, db::DataSource* source, const QString& group);

} // namespace kelmora::ui
