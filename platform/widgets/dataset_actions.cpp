/*
 * Provides QActions that each run one dataset operation on the dataset of a data source and keep
 * their enabled state current. setDataSource connects the source's state, data, record, scroll and
 * destruction signals to updateEnabled, which asks enabledFor. run checks enabledFor again, runs
 * the operation through guarded, and then updates the state. createDatasetActions builds one
 * action for each verb.
 */
#include "platform/widgets/dataset_actions.h"

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/widgets/field_link.h"
#include "platform/widgets/guarded.h"

namespace kelmora::ui {

DataSetAction::DataSetAction(Verb verb, db::DataSource* source, QObject* parent)
    : QAction(parent)
    , m_verb(verb) {
    connect(this, &QAction::triggered, this, &DataSetAction::run);
    setDataSource(source);
}

// Connections to any previous source are dropped first, so an old source no longer updates this
// action; with a null source the action stays disabled.
void DataSetAction::setDataSource(db::DataSource* source) {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        auto update = [this] { updateEnabled(); };
        m_connections << connectDataSignal(source, &db::DataSource::stateChanged, this, update)
                      << connectDataSignal(source, &db::DataSource::dataChanged, this, update)
                      << connectDataSignal(source, &db::DataSource::recordChanged, this, update)
                      << connectDataSignal(source, &db::DataSource::scrolled, this, update)
                      << connectDataSignal(source, &QObject::destroyed, this, update);
    }
    updateEnabled();
}

// A missing, inactive or busy dataset disables every verb, Refresh included. Post and Cancel
// depend only on whether the dataset is editing, not on canModify.
bool DataSetAction::enabledFor(Verb verb, db::DataSet* ds) {
    if (!ds || !ds->isActive() || ds->isBusy())
        return false;
    const bool modifiable = ds->canModify();
    switch (verb) {
    // As the position allows: also after a refresh or a write, which do
    // not set bof() and eof() as a move does.
    case Verb::First:
    case Verb::Prior:
        return ds->hasPriorRecord();
    case Verb::Next:
    case Verb::Last:
        return ds->hasNextRecord();
    case Verb::Insert:
        return modifiable;
    case Verb::Delete:
        return modifiable && !ds->isEmpty();
    case Verb::Edit:
        return modifiable && !ds->isEditing();
    case Verb::Post:
    case Verb::Cancel:
        return ds->isEditing();
    case Verb::Refresh:
        return true;
    }
    // Reached only for a value outside the listed verbs.
    return false;
}

QString DataSetAction::verbName(Verb verb) {
    switch (verb) {
    case Verb::First:
        return QStringLiteral("First");
    case Verb::Prior:
        return QStringLiteral("Prior");
    case Verb::Next:
        return QStringLiteral("Next");
    case Verb::Last:
        return QStringLiteral("Last");
    case Verb::Insert:
        return QStringLiteral("Insert");
    case Verb::Delete:
        return QStringLiteral("Delete");
    case Verb::Edit:
        return QStringLiteral("Edit");
    case Verb::Post:
        return QStringLiteral("Post");
    case Verb::Cancel:
        return QStringLiteral("Cancel");
    case Verb::Refresh:
        return QStringLiteral("Refresh");
    }
    return {};
}

void DataSetAction::updateEnabled() {
    setEnabled(enabledFor(m_verb, m_source ? m_source->dataSet() : nullptr));
}

// The check is repeated because the enabled state can be out of date when a change to the dataset
// sent no signal, and the operations below need a usable, non-null dataset.
void DataSetAction::run() {
    db::DataSet* ds = m_source ? m_source->dataSet() : nullptr;
    if (!enabledFor(m_verb, ds))
        return;
    guarded(contextWidget(parent()), [&] {
        switch (m_verb) {
        case Verb::First:
            ds->first();
            break;
        case Verb::Prior:
            ds->prior();
            break;
        case Verb::Next:
            ds->next();
            break;
        case Verb::Last:
            ds->last();
            break;
        case Verb::Insert:
            ds->insert();
            break;
        case Verb::Delete:
            ds->deleteRecord();
            break;
        case Verb::Edit:
            ds->edit();
            break;
        case Verb::Post:
            ds->post();
            break;
        case Verb::Cancel:
            ds->cancel();
            break;
        case Verb::Refresh:
            ds->refresh();
            break;
        }
    });
    // A refused operation may leave the state as it was without a signal.
    updateEnabled();
}

// Creates the ten actions in the order navigation, editing, refresh, each named DataSet plus the
// verb plus group; for example, group "Main" gives DataSetFirstMain through DataSetRefreshMain.
// parent becomes the QObject parent of each action.
QList<DataSetAction*> createDatasetActions(QObject* parent, db::DataSource* source, const QString& group) {
    using Verb = DataSetAction::Verb;
    QList<DataSetAction*> actions;
    for (Verb v : {Verb::First, Verb::Prior, Verb::Next, Verb::Last, Verb::Insert, Verb::Delete, Verb::Edit,
                   Verb::Post, Verb::Cancel, Verb::Refresh}) {
        auto* a = new DataSetAction(v, source, parent);
        a->setObjectName(QStringLiteral("DataSet") + DataSetAction::verbName(v) + group);
        actions << a;
    }
    return actions;
}

} // namespace kelmora::ui
