/*
 * Keeps a named QObject registered with at most one DataSet: setDataSet unregisters it from the
 * old dataset, registers it with the new one and emits dataChanged, and the destructor unregisters
 * it. isFollowed tells whether any of its five signals has a receiver.
 */
#include "platform/db/data_source.h"

#include "platform/db/dataset.h"

#include <QMetaMethod>

namespace kelmora::db {

DataSource::DataSource(const QString& name, DataSet* dataSet, QObject* parent)
    : QObject(parent) {
    setObjectName(name);
    setDataSet(dataSet);
}

DataSource::~DataSource() {
    if (m_dataSet)
        m_dataSet->removeDataSource(this);
}

void DataSource::setDataSet(DataSet* dataSet) {
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addDataSource(this);
    emit dataChanged();
}

bool DataSource::isFollowed() const {
    // The array is built once and shared by all instances; the first connected signal ends the
    // check.
    static const QMetaMethod signalsFollowed[] = {
        QMetaMethod::fromSignal(&DataSource::stateChanged), QMetaMethod::fromSignal(&DataSource::dataChanged),
        QMetaMethod::fromSignal(&DataSource::recordChanged),
        QMetaMethod::fromSignal(&DataSource::fieldChanged), QMetaMethod::fromSignal(&DataSource::scrolled)};
    for (const QMetaMethod& m : signalsFollowed)
        if (isSignalConnected(m))
            return true;
    return false;
}

} // namespace kelmora::db
