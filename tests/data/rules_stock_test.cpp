#include "data/database_alias.h"
#include "tests/data/rules_fixture.h"

#include <QThread>

namespace kelmora::test {
namespace {

class Stock : public RulesTest {
protected:
    void seed() override {
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, CurrentQuantity) VALUES ('A', 50)");
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, CurrentQuantity) VALUES ('B', 20)");
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, CurrentQuantity) VALUES ('C', 3)");
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode) VALUES ('E')"); // empty stock
        exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (1)");
    }
    double stock(const char* part) {
        return scalar("SELECT CurrentQuantity FROM dbo.MaintenanceSparePart WHERE PartCode = ?", {part})
            .toDouble();
    }
    db::DataSet& parts() { return ds("WOPartsTable"); }
    void addRow(const char* part, const QVariant& quantity) {
        parts().append();
        parts()["PartCode"].setAsString(part);
        parts()["Quantity"].setValue(quantity);
        parts().post();
    }
};

TEST_P(Stock, TheStoredRowsBookTheirQuantities) {
    addRow("A", 5);
    EXPECT_EQ(stock("A"), 45);
    // The open edit changes nothing; the post books the difference.
    parts().edit();
    EXPECT_EQ(stock("A"), 45);
    parts()["Quantity"].setAsFloat(8);
    parts().post();
    EXPECT_EQ(stock("A"), 42);
    // A cancelled edit changes nothing.
    parts().edit();
    parts()["Quantity"].setAsFloat(30);
    parts().cancel();
    EXPECT_EQ(stock("A"), 42);
    // A new row cancelled before its post books nothing.
    parts().append();
    parts()["PartCode"].setAsString("A");
    parts()["Quantity"].setAsFloat(4);
    parts().cancel();
    EXPECT_EQ(stock("A"), 42);
    // A to B moves the 8.
    ASSERT_TRUE(parts().locate("PartCode", {"A"}));
    parts().edit();
    parts()["PartCode"].setAsString("B");
    parts().post();
    EXPECT_EQ(stock("A"), 50);
    EXPECT_EQ(stock("B"), 12);
    // The spare-part page is left on the booked part, showing the stock.
    EXPECT_EQ(ds("SparePartTable")["PartCode"].asString(), QStringLiteral("B"));
    EXPECT_EQ(ds("SparePartTable")["CurrentQuantity"].asFloat(), 12);
    // Deleting gives back; No changes nothing.
    form.answers = {false};
    EXPECT_TRUE(silentlyAborted([&] { parts().deleteRecord(); }));
    EXPECT_EQ(stock("B"), 12);
    parts().deleteRecord();
    EXPECT_EQ(stock("B"), 20);
}

TEST_P(Stock, EdgeQuantitiesAndCodes) {
    addRow("C", 5);
    EXPECT_EQ(stock("C"), -2) << "stock may go negative";
    addRow("A", QVariant()); // empty quantity counts as 0
    EXPECT_EQ(stock("A"), 50);
    addRow("E", 2.5); // empty stock counts as 0
    EXPECT_EQ(stock("E"), -2.5);
    addRow("NOPE", 7); // unknown code: nothing booked, nothing shown
    EXPECT_TRUE(form.messages.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart WHERE PartCode = 'NOPE'"), 1);
    // Deleting a whole work order keeps the stock.
    ds("WOTable").deleteRecord();
    EXPECT_EQ(stock("C"), -2);
    EXPECT_EQ(stock("E"), -2.5);
}

TEST_P(Stock, TheDescriptionsEditCheckComesBeforeTheRowChanges) {
    addRow("A", 5);
    data::session().AuthDescriptions = QStringLiteral("Read only");
    // A new row: refused, not stored, still being entered.
    parts().append();
    parts()["PartCode"].setAsString("B");
    parts()["Quantity"].setAsFloat(1);
    EXPECT_TRUE(silentlyAborted([&] { parts().post(); }));
    EXPECT_EQ(form.messages, QStringList{kAccessDenied});
    EXPECT_EQ(parts().state(), db::DataSetState::Insert);
    parts().cancel();
    // A delete: refused after the confirmation.
    ASSERT_TRUE(parts().locate("PartCode", {"A"}));
    EXPECT_TRUE(silentlyAborted([&] { parts().deleteRecord(); }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart"), 1);
    EXPECT_EQ(stock("A"), 45);
    EXPECT_EQ(stock("B"), 20);
    // A part that is no spare part needs no Descriptions rights.
    form.clearLog();
    addRow("NOPE", 1);
    EXPECT_TRUE(form.messages.isEmpty());
}

TEST_P(Stock, AFaultAtEitherStepChangesNothing) {
    addRow("A", 5);
    for (const char* table : {"MaintenanceSparePart", "MaintenanceWorkorderPart"}) {
        // An edit of the row.
        ASSERT_TRUE(parts().locate("PartCode", {"A"}));
        parts().edit();
        parts()["Quantity"].setAsFloat(9);
        injectFault(table, "UPDATE");
        EXPECT_THROW(parts().post(), db::DatabaseError) << table;
        removeFaults();
        EXPECT_EQ(stock("A"), 45) << table;
        EXPECT_EQ(scalar("SELECT Quantity FROM dbo.MaintenanceWorkorderPart").toDouble(), 5) << table;
        EXPECT_EQ(parts().state(), db::DataSetState::Edit) << table;
        EXPECT_EQ(parts()["Quantity"].asFloat(), 9) << table;
        parts().cancel();
        EXPECT_EQ(ds("SparePartTable")["CurrentQuantity"].asFloat(), 45) << table;
        // A delete of the row.
        injectFault(table, QString::fromLatin1(table) == "MaintenanceSparePart" ? "UPDATE" : "DELETE");
        EXPECT_THROW(parts().deleteRecord(), db::DatabaseError) << table;
        removeFaults();
        EXPECT_EQ(stock("A"), 45) << table;
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart"), 1) << table;
        EXPECT_EQ(parts()["PartCode"].asString(), QStringLiteral("A")) << table;
    }
    // A new row whose insert fails books nothing.
    injectFault("MaintenanceWorkorderPart", "INSERT");
    EXPECT_THROW(addRow("B", 3), db::DatabaseError);
    removeFaults();
    EXPECT_EQ(stock("B"), 20);
    EXPECT_EQ(parts().state(), db::DataSetState::Insert);
    parts().cancel();
}

// Two clients booking the same part at once lose no booking.
TEST_P(Stock, APartRowChangedByAnotherClientIsNeitherOverwrittenNorBookedTwice) {
    addRow("A", 5);
    EXPECT_EQ(stock("A"), 45);
    // The other client stores 8 (and books its 3).
    exec(db, "UPDATE dbo.MaintenanceWorkorderPart SET Quantity = 8 WHERE WorkOrderNo = 1");
    exec(db, "UPDATE dbo.MaintenanceSparePart SET CurrentQuantity = 42 WHERE PartCode = 'A'");
    // This client still shows 5 and stores 6.
    parts().edit();
    parts()["Quantity"].setAsFloat(6);
    EXPECT_THROW(parts().post(), db::DatabaseError);
    EXPECT_EQ(stock("A"), 42);
    EXPECT_EQ(scalar("SELECT Quantity FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = 1").toDouble(),
              8.0);
    // Read again, the change books the difference to what is stored.
    parts().cancel();
    parts().refresh();
    parts().edit();
    parts()["Quantity"].setAsFloat(6);
    parts().post();
    EXPECT_EQ(stock("A"), 44);
    // A row the other client deleted gives nothing back.
    exec(db, "DELETE FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = 1");
    EXPECT_THROW(parts().deleteRecord(), db::DatabaseError);
    EXPECT_EQ(stock("A"), 44);
}

TEST_P(Stock, TwoConnectionsBookingTheSamePartLoseNothing) {
    constexpr int kBookings = 1000;
    struct Client {
        std::unique_ptr<db::Connection> connection;
        std::unique_ptr<db::Query> query;
        QString error;
    };
    Client clients[2];
    for (int i = 0; i < 2; ++i) {
        clients[i].connection =
            std::make_unique<db::Connection>(QStringLiteral("StockTest%1").arg(i), data::kMainAlias);
        clients[i].connection->setParam("USER NAME", database->user());
        db::DatasetDef def;
        def.name = "BookQuery";
        def.kind = db::DatasetKind::Query;
        clients[i].query = std::make_unique<db::Query>(def, clients[i].connection.get());
    }
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 2; ++i) {
        Client& c = clients[i];
        const double delta = i == 0 ? -1.0 : -2.0;
        threads.emplace_back(QThread::create([&c, delta] {
            try {
                c.connection->open();
                for (int n = 0; n < kBookings; ++n) {
                    db::Transaction t(*c.connection); // as inside a part row's post
                    data::bookStock(*c.query, QStringLiteral("A"), delta);
                    t.commit();
                }
                c.connection->close();
            } catch (const db::DatabaseError& e) {
                c.error = e.message();
            }
        }));
    }
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        t->wait();
    for (const Client& c : clients)
        EXPECT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    EXPECT_EQ(stock("A"), 50 - 3 * kBookings);
}

KELMORA_INSTANTIATE_ENGINES(Stock);

} // namespace
} // namespace kelmora::test
