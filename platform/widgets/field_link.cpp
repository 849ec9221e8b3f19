#include "platform/widgets/field_link.h"

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/guarded.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <utility>

#include <algorithm>
#include <vector>

namespace kelmora::ui {

namespace {

// Every live link, for flushControls(). Links live on the GUI thread.
std::vector<FieldLink*>& links() {
    static std::vector<FieldLink*> all;
    return all;
}

// Set while the focus goes back to a control whose value was refused.
bool g_returningFocus = false;

} // namespace

FieldLink::FieldLink(QWidget* control)
    : QObject(control)
    , m_control(control) {
    // Posts and moves of a dataset take what its controls still hold.
    static const bool installed = (db::DataSet::setPendingValuesFlusher(&flushControls), true);
    Q_UNUSED(installed);
    links().push_back(this);
}

FieldLink::~FieldLink() {
    std::erase(links(), this);
}

void FieldLink::setDataSource(db::DataSource* source) {
    if (m_source == source)
        return;
    m_source = source;
    connectSource();
    sourceChanged();
}

void FieldLink::setDataField(const QString& name) {
    m_fieldName = name;
    sourceChanged();
}

void FieldLink::connectSource() {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (!m_source)
        return;
    auto* s = m_source.data();
    // Showing a value may read the database (a looked-up name): an error
    // there is shown, never thrown into the dataset that sent the signal.
    m_connections << connectDataSignal(s, &db::DataSource::stateChanged, this, &FieldLink::sourceChanged)
                  << connectDataSignal(s, &db::DataSource::dataChanged, this, &FieldLink::sourceChanged)
                  << connectDataSignal(s, &db::DataSource::recordChanged, this, &FieldLink::sourceChanged)
                  << connectDataSignal(s, &db::DataSource::scrolled, this, &FieldLink::sourceChanged)
                  << connectDataSignal(s, &db::DataSource::fieldChanged, this, &FieldLink::fieldChanged)
                  << connectDataSignal(s, &QObject::destroyed, this, [this] {
                         m_connections.clear();
                         sourceChanged();
                     });
}

db::DataSet* FieldLink::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

db::Field* FieldLink::field() const {
    db::DataSet* ds = dataSet();
    if (!ds || !ds->isActive() || m_fieldName.isEmpty())
        return nullptr;
    return ds->findField(m_fieldName);
}

bool FieldLink::isEditing() const {
    db::DataSet* ds = dataSet();
    return ds && ds->isEditing();
}

void FieldLink::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    if (applyReadOnly)
        applyReadOnly(!canModify());
}

bool FieldLink::canModify() const {
    db::Field* f = field();
    if (m_readOnly || !f || !f->dataSet().canModify())
        return false;
    if (!m_writtenFields)
        return !f->readOnly();
    const QStringList names = m_writtenFields();
    if (names.isEmpty())
        return false;
    return std::all_of(names.begin(), names.end(), [&](const QString& n) {
        const db::Field* w = f->dataSet().findField(n);
        return w && !w->readOnly();
    });
}

bool FieldLink::edit() {
    if (!canModify())
        return false;
    db::DataSet* ds = dataSet();
    if (ds->isEditing())
        return true;
    guarded(m_control, [ds] { ds->edit(); });
    return ds->isEditing();
}

void FieldLink::commit() {
    if (!m_modified)
        return;
    db::Field* f = field();
    if (!f || !f->dataSet().isEditing() || !controlValue) {
        m_modified = false;
        return;
    }
    const QVariant value = controlValue();
    try {
        (void)f->convert(value);
    } catch (const db::DatabaseError& e) {
        // A typed value the field cannot take: it stays in the control, to
        // be corrected or abandoned with Escape, as the grid texts say.
        throw db::DatabaseError(lang::gridTexts().text(QStringLiteral("cxSEditValidateErrorText")) +
                                QLatin1Char('\n') + e.message());
    }
    f->setValue(value); // throws: the value stays pending
    m_modified = false;
    // A value the field changed on the way in (cut to its size, parsed)
    // shows as stored; the field's own signal may not have come when the
    // stored value did not change.
    reset();
}

bool FieldLink::commitGuarded() {
    return guarded(m_control, [this] { commit(); });
}

void FieldLink::focusLeft(Qt::FocusReason reason) {
    if (!m_modified || g_returningFocus || reason == Qt::ActiveWindowFocusReason ||
        reason == Qt::PopupFocusReason)
        return;
    if (commitGuarded())
        return;
    // After the focus change under way has ended.
    QPointer<FieldLink> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->takeBackFocus();
        },
        Qt::QueuedConnection);
}

void FieldLink::takeBackFocus() {
    if (!m_control || !m_control->isVisible() || !m_control->isEnabled())
        return;
    const bool before = std::exchange(g_returningFocus, true);
    m_control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(m_control))
        edit->selectAll();
    g_returningFocus = before;
}

void FieldLink::reset() {
    m_modified = false;
    if (load)
        load();
    if (applyReadOnly)
        applyReadOnly(!canModify());
}

void FieldLink::sourceChanged() {
    reset();
}

void FieldLink::fieldChanged(const QString& name) {
    if (name.compare(m_fieldName, Qt::CaseInsensitive) == 0) {
        reset();
        return;
    }
    // A looked-up field follows its key fields.
    db::Field* f = field();
    if (f && f->isLookup()) {
        const QStringList keys = f->def().lookup->keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& k : keys) {
            if (k.trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                reset();
                return;
            }
        }
    }
}

void flushControls(db::DataSet* dataSet) {
    if (!dataSet)
        return;
    // Copy: a commit may make a control go (a handler closing a form).
    std::vector<QPointer<FieldLink>> bound;
    for (FieldLink* l : links()) {
        if (l->dataSet() == dataSet && l->isModified())
            bound.emplace_back(l);
    }
    for (const auto& l : bound) {
        if (!l)
            continue;
        try {
            l->commit();
        } catch (const db::DatabaseError&) {
            // The message is shown by whoever started the post; the
            // correction is typed into this control, the first refused.
            l->takeBackFocus();
            throw;
        }
    }
}

} // namespace kelmora::ui
