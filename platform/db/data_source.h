#pragma once

#include <QObject>
#include <QString>

namespace kelmora::db {

class DataSet;

// The link between a dataset and what shows it: the user interface binds
// to a data source by its name ("WODS") and follows its signals.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(const QString& name, DataSet* dataSet = nullptr, QObject* parent = nullptr);
    ~DataSource() override;

    DataSet* dataSet() const { return m_dataSet; }
    void setDataSet(DataSet* dataSet);
    // Whether anything follows the signals (a view shows the dataset).
    bool isFollowed() const;

signals:
    // The dataset's state changed (inactive, browse, edit, insert).
    void stateChanged();
    // The dataset's rows were read anew (open, close, refresh, reposition).
    void dataChanged();
    // The current record's values changed (post, cancel, new record).
    void recordChanged();
    // One field of the current record was assigned.
    void fieldChanged(const QString& fieldName);
    // The dataset moved to another record.
    void scrolled();

private:
    friend class DataSet;
    DataSet* m_dataSet = nullptr;
};

} // namespace kelmora::db
