#pragma once

// Generation: an equipment's maintenance plans become a year of preventive
// requests, a request becomes a work order, a plan's checklist and spare
// parts become a work order's rows.
//
// Each generation is one click of the main window and one transaction on
// the data module's connection, with the record rules it triggers. Before
// the transaction begins the caller's questions are asked (Prompts) and the
// rights are checked (a refusal shows "Access denied!" through the main
// window and raises the silent abort). A refusal, a stop or an error leaves
// the database exactly as it was, and the datasets on a valid record; an
// error reaches the caller as db::DatabaseError once everything is undone.

#include "data/maintenance_dm.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace kelmora::data::generation {

// What a generation needs of whoever runs it: the main window, or a test.
class Prompts {
public:
    virtual ~Prompts() = default;
    // A confirmation with OK and Cancel; true for OK.
    virtual bool confirm(const QString& text) = 0;
    // A plain message.
    virtual void inform(const QString& text) = 0;
    // The maintenance-plan pick list, positioned on `present`; the chosen
    // plan code, or an empty text when it was closed without a choice.
    virtual QString choosePlan(const QString& present) = 0;
    // Progress of a long write: `done` of `total` rows written. Returning
    // false stops it, and everything written is taken back.
    virtual bool progress(qint64 done, qint64 total) {
        (void)done;
        (void)total;
        return true;
    }
};

enum class Outcome {
    Done,
    NothingToDo, // no current record to work on (or, for a plan, a work order not being edited)
    Cancelled,   // a question answered with Cancel, a pick list closed without a choice
    Stopped,     // stopped from the progress; nothing was kept
    AlreadyOpen, // the request already has its work order
};

// --- preventive-request renewal ------------------------------------------------

// The dates one plan row yields up to the horizon (`today` + 365 days, the
// horizon included): the base date is the last maintenance + the period,
// or `today` + the period when there was none, then every period after it.
// Dates before `today` are `skipped` (they still take a number); the
// others are in `dates`, ascending, with the time of day fractions of a
// day give (7.5 days -> 12:00), never shifted by daylight saving. A period
// that is empty, zero, negative or shorter than a minute yields nothing.
struct PlanSeries {
    qint64 skipped = 0;
    std::vector<QDateTime> dates;
};
PlanSeries maintenanceSeries(double periodDays, const QDateTime& lastMaintenance, const QDate& today);

struct RenewalResult {
    Outcome outcome = Outcome::NothingToDo;
    int deleted = 0;     // the equipment's requests that were not active
    int written = 0;     // new requests stored
    int renumbered = 0;  // requests kept under a new number
    int firstNumber = 0; // numbers the equipment's requests got, in date order
    int lastNumber = 0;
};

// Renews the preventive requests of the current equipment
// (`EquipmentTable`) from its plan rows, for the coming 365 days:
//  - its requests whose status is not the active text of the language in
//    use are deleted (those without a status are kept);
//  - every plan row writes one request per date of its series
//    (maintenanceSeries) from `today` on: "Created by system", priority
//    "Normal", status "Pending", the equipment's department and location;
//  - its requests, the kept and the new ones, are numbered consecutively
//    in predicted-date order (equal dates: kept ones first, then in plan
//    order) from the table's highest number + 1 + one number per date of
//    the series, skipped ones included;
//  - the preventive-request counter ends above the highest number written.
// Every other equipment's requests stay as they are. Asks its question
// first (Cancel: nothing happens), then checks the Work Orders insert
// level. Concurrent renewals and draws wait for each other.
RenewalResult renewPreventiveRequests(TMaintenanceDataModule& dm, Prompts& prompts,
                                      const QDate& today = QDate());

// --- work orders from requests ---------------------------------------------------

struct WorkOrderResult {
    Outcome outcome = Outcome::NothingToDo;
    int workOrderNo = 0;
    bool planFound = false; // preventive requests: whose plan still exists
    int checklistRows = 0;  // rows the plan copy stored
    int partRows = 0;
};

// "Create WO" on the current mandatory request (`MandatoryTable`): asks,
// checks the Work Orders insert and Requests edit levels, then in one
// transaction stores the work order (the request's title, type, number,
// equipment, department, location; "Normal", "Pending"; `Automatic` true)
// and sets the request's status to the active text. When the request
// already has its work order nothing is written and "Work order is
// already open" is shown; two clients clicking at once make one work order.
WorkOrderResult createWorkOrderFromMandatoryRequest(TMaintenanceDataModule& dm, Prompts& prompts);

// "Create WO" on the current preventive request (`AutomaticTable`): asks,
// checks the levels, then in one transaction stores the work order
// ("Automatic Request", the request's type, number, plan, equipment,
// department, location, predicted date as scheduled date; `Automatic`
// false), copies its plan's checklist and spare parts (when the plan still
// exists), deletes the request, and reads the request list again.
WorkOrderResult createWorkOrderFromPreventiveRequest(TMaintenanceDataModule& dm, Prompts& prompts);

// --- applying a plan to a work order -------------------------------------------

struct ApplyPlanResult {
    Outcome outcome = Outcome::NothingToDo;
    QString planCode;
    int removedChecklistRows = 0;
    int removedPartRows = 0;
    int checklistRows = 0;
    int partRows = 0;
};

// The "?" of the work order's plan: on a work order being inserted or
// edited, lets the user pick a plan (closed without a choice: nothing
// changes), then in one transaction stores the plan code, removes the work
// order's checklist and part rows (their quantities go back to stock) and
// copies the plan's rows. A work order being inserted is stored first, so
// that its rows never outlive it; it stays open for editing either way.
ApplyPlanResult applyPlanToWorkOrder(TMaintenanceDataModule& dm, Prompts& prompts);

// The plan copy: the checklist rows, then the spare-part rows of the plan
// `MPlanTable` stands on, appended to the work order `WOTable` stands on
// and posted one by one (each part row books its stock). A row that fails
// or is refused is cancelled and the copy goes on; returns the rows stored.
struct CopiedRows {
    int checklist = 0;
    int parts = 0;
};
CopiedRows copyPlanRows(TMaintenanceDataModule& dm);

} // namespace kelmora::data::generation
