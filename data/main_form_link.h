#pragma once

#include <QString>
#include <QStringList>

namespace kelmora::data {

// The lookup-button groups of the main window's record pages: switched on
// while the page's record is inserted or edited, off after post or cancel.
enum class LookupButtonGroup {
    RequestLookupButtons,           // MandatoryTable
    PreventiveRequestLookupButtons, // AutomaticTable
    WorkOrderLookupButtons,         // WOTable
    EquipmentLookupButtons,         // EquipmentTable
    PlanLookupButtons,              // MPlanTable
    LocationLookupButtons,          // LocationTable
};

// The object names of the buttons of a group, in switching order.
QStringList lookupButtonNames(LookupButtonGroup group);
// The group's name ("WorkOrderLookupButtons").
QString lookupButtonGroupName(LookupButtonGroup group);

// What the data module's record rules need of the main window, and
// nothing more: they run without widgets and are tested with a fake.
class MainFormLink {
public:
    virtual ~MainFormLink() = default;

    // The text of a key in the main window's message catalogue, in the
    // language active now (asked again at every check, never kept).
    virtual QString text(const QString& key) const = 0;
    // A plain message box with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // A warning box with the buttons Yes and No; true for Yes.
    virtual bool confirmWarning(const QString& text) = 0;
    // Enables or disables every button of the group, in its order.
    virtual void setLookupButtonsEnabled(LookupButtonGroup group, bool enabled) = 0;
};

// The main window of the run, set while it exists (the main window
// registers itself once created); nullptr before, as while the data
// module is created.
MainFormLink* mainFormLink();
void setMainFormLink(MainFormLink* link);

} // namespace kelmora::data
