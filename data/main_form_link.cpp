/*
 * Keeps the run's main-window link in one file-level pointer, and maps each lookup-button group to
 * its button object names and to its own name. Both mappings are plain switches over the enum, and
 * both give an empty result for a value outside it.
 */
#include "data/main_form_link.h"

namespace kelmora::data {

namespace {
// Not owned here: it changes only through setMainFormLink, and it is nullptr until the first call.
MainFormLink* g_mainForm = nullptr;
} // namespace

QStringList lookupButtonNames(LookupButtonGroup group) {
    // Turns each number into an object name, keeping the given order, which is the switching
    // order; {8} gives "IEButton8".
    auto buttons = [](std::initializer_list<int> numbers) {
        QStringList names;
        for (int n : numbers)
            names << QStringLiteral("IEButton%1").arg(n);
        return names;
    };
    switch (group) {
    case LookupButtonGroup::RequestLookupButtons:
        return buttons({13, 126, 5, 128, 120, 121});
    case LookupButtonGroup::PreventiveRequestLookupButtons:
        return buttons({8});
    case LookupButtonGroup::WorkOrderLookupButtons:
        return buttons({25, 28, 20, 24, 23, 85, 89, 65, 114, 115, 116, 117, 118, 119});
    case LookupButtonGroup::EquipmentLookupButtons:
        return buttons({56, 50, 55, 54, 51, 62, 2, 123, 124, 4, 52});
    case LookupButtonGroup::PlanLookupButtons:
        return buttons({46, 9, 125, 6, 7});
    case LookupButtonGroup::LocationLookupButtons:
        return buttons({82});
    }
    // Reached only for a value outside the enumerators, such as a cast integer; the empty list
    // switches no button.
    return {};
}

QString lookupButtonGroupName(LookupButtonGroup group) {
    switch (group) {
    case LookupButtonGroup::RequestLookupButtons:
        return QStringLiteral("RequestLookupButtons");
    case LookupButtonGroup::PreventiveRequestLookupButtons:
        return QStringLiteral("PreventiveRequestLookupButtons");
    case LookupButtonGroup::WorkOrderLookupButtons:
        return QStringLiteral("WorkOrderLookupButtons");
    case LookupButtonGroup::EquipmentLookupButtons:
        return QStringLiteral("EquipmentLookupButtons");
    case LookupButtonGroup::PlanLookupButtons:
        return QStringLiteral("PlanLookupButtons");
    case LookupButtonGroup::LocationLookupButtons:
        return QStringLiteral("LocationLookupButtons");
    }
    return {};
}

MainFormLink* mainFormLink() {
    return g_mainForm;
}

// Replaces whatever was registered before, and nullptr clears it; the pointer is stored as given
// and never deleted here.
void setMainFormLink(MainFormLink* link) {
    g_mainForm = link;
}

} // namespace kelmora::data
