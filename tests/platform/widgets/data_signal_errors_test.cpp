#include "platform/db/field.h"
#include "platform/widgets/dataset_actions.h"
#include "platform/widgets/db_controls.h"
#include "tests/platform/widgets/bound_fixture.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <utility>

namespace kelmora::test {
namespace {

using Kind = ui::ScriptedDialogs::Kind;
using Verb = ui::DataSetAction::Verb;

// Controls read the database from the handlers of their dataset's signals
// (a looked-up name, a list's rows). When that read fails, the dataset's
// operation goes on, every other control still follows, and the error is
// shown once when the operation is over.
class SignalErrors : public BoundTest {
protected:
    // Another client renames a table under the dataset's connection.
    void renameTable(const QString& from, const QString& to) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE dbo.%1 RENAME TO %2").arg(from, to)));
    }
    // The errors shown once the event loop has run.
    QList<ui::ScriptedDialogs::Call> errorsShown() {
        QCoreApplication::processEvents();
        return script.calls(Kind::Error);
    }
    static bool enabled(const QList<ui::DataSetAction*>& actions, Verb verb) {
        for (ui::DataSetAction* a : actions)
            if (a->verb() == verb)
                return a->isEnabled();
        ADD_FAILURE() << "no action";
        return false;
    }
};

TEST_P(SignalErrors, AFailedLookupInBoundControlsIsShownOnceAndTheOthersFollow) {
    db::Table& t = workOrders();
    sets["WOTypeLookup"]->open();
    renameTable(QStringLiteral("MaintenanceWorkOrderType"), QStringLiteral("MaintenanceWorkOrderTypeGone"));

    db::DataSource* wods = source("WODS", t);
    QWidget form;
    // The box on the looked-up name fails first; what is bound after it
    // must still follow the dataset.
    auto* typeName = new ui::DBEdit(&form);
    typeName->bind(wods, "TypeName");
    auto* title = new ui::DBEdit(&form);
    title->bind(wods, "WorkOrderTitle");
    const QList<ui::DataSetAction*> actions = ui::createDatasetActions(&form, wods, QStringLiteral("WO"));

    EXPECT_NO_THROW(t.open());
    EXPECT_TRUE(t.isActive());
    EXPECT_TRUE(script.calls().isEmpty()) << "no dialog while the dataset tells its controls";
    EXPECT_EQ(errorsShown().size(), 1);
    EXPECT_EQ(title->text(), "Order 1");
    EXPECT_EQ(typeName->text(), "");
    EXPECT_FALSE(enabled(actions, Verb::Prior));
    EXPECT_TRUE(enabled(actions, Verb::Next));

    // Each operation shows its failure once.
    EXPECT_NO_THROW(t.last());
    EXPECT_EQ(errorsShown().size(), 2);
    EXPECT_EQ(title->text(), "Order 3");
    EXPECT_TRUE(enabled(actions, Verb::Prior));
    EXPECT_FALSE(enabled(actions, Verb::Next));

    // The table back: the names show again, without a dialog.
    renameTable(QStringLiteral("MaintenanceWorkOrderTypeGone"), QStringLiteral("MaintenanceWorkOrderType"));
    EXPECT_NO_THROW(t.first());
    EXPECT_EQ(typeName->text(), "Repair");
    EXPECT_EQ(title->text(), "Order 1");
    EXPECT_EQ(errorsShown().size(), 2);
}

TEST_P(SignalErrors, AListThatCannotBeReadIsShownOnceAndTheDropDownKeepsItsItems) {
    db::Table& res = resources();
    db::Table& t = workOrders();
    res.setPageSize(2); // the list is read past the rows held
    res.open();
    t.open();
    db::DataSource* list = source("ClndResourcesDS", res);
    db::DataSource* wods = source("WODS", t);
    // Another client renames the list's table just after its rows were
    // read again, before the drop-down reads its value's text from it.
    bool renamed = false;
    QObject::connect(list, &db::DataSource::dataChanged, [&] {
        if (!std::exchange(renamed, true))
            renameTable(QStringLiteral("MaintenanceClndResources"),
                        QStringLiteral("MaintenanceClndResourcesGone"));
    });
    QWidget form;
    auto* resource = new ui::DBLookupComboBox(&form);
    resource->setListSource(list, "ResourceID", "Caption");
    resource->bind(wods, "ResourceID");
    resource->reloadList(); // the list read, as when it drops down
    auto* caption = new ui::DBEdit(&form);
    caption->bind(list, "Caption");
    ASSERT_EQ(resource->count(), 3);

    EXPECT_NO_THROW(res.refresh());
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(script.calls().isEmpty()) << "no dialog while the list tells its controls";
    EXPECT_EQ(errorsShown().size(), 1);
    EXPECT_EQ(resource->count(), 3);
    EXPECT_EQ(resource->currentText(), "Crew 1");
    EXPECT_EQ(caption->text(), "Crew 1");

    // The work order still moves its drop-down.
    EXPECT_NO_THROW(t.next());
    EXPECT_EQ(resource->currentText(), "Crew 2");
    EXPECT_EQ(errorsShown().size(), 1);
}

KELMORA_INSTANTIATE_ENGINES(SignalErrors);

} // namespace
} // namespace kelmora::test
