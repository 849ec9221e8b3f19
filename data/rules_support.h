#pragma once

// Helpers shared by the record rules (data/rules_*.cpp).

#include "data/main_form_link.h"
#include "data/record_rules.h"

#include <initializer_list>

namespace kelmora::data::rules {

// The catalogue text of a key, empty without a main window.
QString text(const char* key);
// Whether the area's level is the text of one of the keys, in the
// language active now, in English or in a language file's language
// (stored_words.h). Without a main window nothing is allowed.
bool levelAllows(RightsArea area, std::initializer_list<const char*> levelKeys);
// Shows "Access denied!" (when there is a main window) and raises the
// silent abort.
[[noreturn]] void refuse();
// Shows a plain message and raises the silent abort.
[[noreturn]] void refuseWith(const QString& message);

// The three record guards.
void insertCheck(RightsArea area);
void editCheck(RightsArea area);
// The delete confirmation: anything but Yes (no main window: no answer)
// raises the silent abort.
void confirmDelete();
// Confirmation first, then the Insert/Delete level.
void deleteGuard(RightsArea area);

// Users and rights rows change only while the administrator ("Admin" or
// "admin") is signed in.
bool isAdministrator(const QString& userName);
void requireAdministrator();

void switchButtons(LookupButtonGroup group, bool enabled);

} // namespace kelmora::data::rules
