/*
 * Checks that editing a dataset switches its page's lookup button group on and off, as recorded by
 * the test form. A new mandatory request is stored as soon as it is inserted, with status
 * "Pending" and the current local time, and is reopened for editing. The test also checks which
 * buttons each group holds.
 */
#include "platform/core/date_format.h"
#include "tests/data/rules_fixture.h"

namespace kelmora::test {
namespace {

using G = data::LookupButtonGroup;

class EditingState : public RulesTest {
protected:
    // One row in each of these tables, so edit can be tried on them; the tables left empty are
    // only tested for insert.
    void seed() override {
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode) VALUES ('E1')");
        exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode) VALUES ('M1')");
        exec(db, "INSERT INTO dbo.MaintenanceLocation (LocationCode) VALUES ('L1')");
        exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (1)");
    }
};

TEST_P(EditingState, ANewMandatoryRequestIsStoredAtOnceAndReopened) {
    db::DataSet& request = ds("MandatoryTable");
    // The stamp is the local clock's reading, naive as every stored date.
    const QDateTime before = dates::now().addSecs(-1);
    request.insert();
    const QDateTime after = dates::now().addSecs(1);
    // Edit, not Insert: the row is already in the table, as the count below shows before any post.
    EXPECT_EQ(request.state(), db::DataSetState::Edit);
    const int id = request["RequestID"].asInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(request["Status"].asString(), QStringLiteral("Pending"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceMandatoryRequest WHERE RequestID = ? AND Status = "
                    "'Pending'",
                    {id}),
              1);
    const QDateTime stamp = request["RequestDate"].asDateTime();
    EXPECT_TRUE(stamp >= before && stamp <= after) << stamp.toString().toStdString();
    // Insert switches the group on, then off, then on again, in that order.
    EXPECT_EQ(form.switches, (QStringList{"RequestLookupButtons on", "RequestLookupButtons off",
                                          "RequestLookupButtons on"}));
    form.clearLog();
    request.cancel();
    EXPECT_FALSE(form.isEnabled(G::RequestLookupButtons));
    // Cancelling the reopened edit does not remove the stored request.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceMandatoryRequest WHERE RequestID = ?", {id}), 1);

    // In another language the status is still "Pending".
    form.switchToGerman();
    form.texts.insert("strpending", "Ausstehend");
    // The request right is given as German text too, and the insert still runs.
    data::session().AuthRequests = QStringLiteral("Einfuegen");
    request.insert();
    // The stored status stays "Pending", not the German text set for strpending.
    EXPECT_EQ(request["Status"].asString(), QStringLiteral("Pending"));
    request.cancel();
}

TEST_P(EditingState, EachGroupFollowsItsDataset) {
    struct Case {
        const char* dataset;
        G group;
        bool insertEnables; // the rule bound to after-insert switches on
    };
    const Case cases[] = {
        {"WOTable", G::WorkOrderLookupButtons, true},
        {"EquipmentTable", G::EquipmentLookupButtons, true},
        {"MPlanTable", G::PlanLookupButtons, true},
        {"LocationTable", G::LocationLookupButtons, true},
        {"AutomaticTable", G::PreventiveRequestLookupButtons, true},
    };
    for (const Case& c : cases) {
        db::DataSet& d = ds(c.dataset);
        // Cleared per dataset, so each case starts from no group switched on.
        form.enabled.clear();
        // Edit, cancel and post need a current row, so they are tried only on datasets that have
        // one.
        if (!d.isEmpty()) {
            d.edit();
            EXPECT_TRUE(form.isEnabled(c.group)) << c.dataset << " edit";
            d.cancel();
            EXPECT_FALSE(form.isEnabled(c.group)) << c.dataset << " cancel";
            d.edit();
            d.post();
            EXPECT_FALSE(form.isEnabled(c.group)) << c.dataset << " post";
        }
        d.insert();
        EXPECT_EQ(form.isEnabled(c.group), c.insertEnables) << c.dataset << " insert";
        d.cancel();
        EXPECT_FALSE(form.isEnabled(c.group)) << c.dataset << " cancel insert";
    }
    // A refused edit switches nothing on.
    data::session().AuthDescriptions = QStringLiteral("Read only");
    form.enabled.clear();
    // With read-only rights on descriptions, the edit is aborted without an error shown, and the
    // group stays off.
    EXPECT_TRUE(silentlyAborted([&] { ds("LocationTable").edit(); }));
    EXPECT_FALSE(form.isEnabled(G::LocationLookupButtons));
}

TEST(LookupButtonGroups, HoldTheButtonsOfTheirPage) {
    // Each group lists the names of its page's buttons; the request group's names are checked one
    // by one, in order.
    EXPECT_EQ(data::lookupButtonNames(G::WorkOrderLookupButtons).size(), 14);
    EXPECT_EQ(data::lookupButtonNames(G::EquipmentLookupButtons).size(), 11);
    EXPECT_EQ(
        data::lookupButtonNames(G::RequestLookupButtons),
        (QStringList{"IEButton13", "IEButton126", "IEButton5", "IEButton128", "IEButton120", "IEButton121"}));
    EXPECT_EQ(data::lookupButtonNames(G::PreventiveRequestLookupButtons), QStringList{"IEButton8"});
    EXPECT_EQ(data::lookupButtonNames(G::LocationLookupButtons), QStringList{"IEButton82"});
    EXPECT_EQ(data::lookupButtonNames(G::PlanLookupButtons).size(), 5);
}

// Runs the editing tests once per database engine.
KELMORA_INSTANTIATE_ENGINES(EditingState);

} // namespace
} // namespace kelmora::test
