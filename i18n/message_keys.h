/*
 * Keys that name entries in the message catalogues. Each constant is its own identifier with "Str"
 * put in front, held in an inline constexpr char array: there is one definition across all
 * translation units, and it can be used wherever a const char* key is expected. The compiler never
 * checks a key against the data files. A key that differs from its catalogue entry compiles
 * cleanly and only fails when the catalogue is asked for it, so any change here must be made in
 * the texts files as well.
 */
#pragma once

// Keys of the message catalogues. The texts are in the catalogues' data
// files (texts/*.txt); code asks the catalogue for a key at the moment of use.
namespace kelmora::i18n::key {

// The main window's own keys, in catalogue order.
inline constexpr char RequiredFields[] = "StrRequiredFields";
// These keys are written out as they stand in the catalogue, letter case included, so their odd
// spellings must be kept.
inline constexpr char Admin[] = "StrAdmin";
inline constexpr char Accessdenied[] = "StrAccessdenied";
inline constexpr char AuthNone[] = "StrAuthNone";
inline constexpr char AuthReadonly[] = "StrAuthReadonly";
inline constexpr char AuthUpdate[] = "StrAuthUpdate";
inline constexpr char AuthInsert[] = "StrAuthInsert";
inline constexpr char AuthInsertDelete[] = "StrAuthInsertDelete";
inline constexpr char AuthDescriptions[] = "StrAuthDescriptions";
inline constexpr char AuthEquipments[] = "StrAuthEquipments";
inline constexpr char AuthCalendar[] = "StrAuthCalendar";
inline constexpr char AuthRequests[] = "StrAuthRequests";
inline constexpr char AuthWorkOrders[] = "StrAuthWorkOrders";
inline constexpr char AuthMaintenancePlans[] = "StrAuthMaintenancePlans";
inline constexpr char Closetheprogram[] = "StrClosetheprogram";
inline constexpr char MaintenanceWorkOrders[] = "StrMaintenanceWorkOrders";
inline constexpr char MaintenanceRequests[] = "StrMaintenanceRequests";
inline constexpr char SparePartsQuery[] = "StrSparePartsQuery";
inline constexpr char OperationsQuery[] = "StrOperationsQuery";
inline constexpr char EquipmentsQuery[] = "StrEquipmentsQuery";
inline constexpr char MaintenancePlans[] = "StrMaintenancePlans";
inline constexpr char AutomaticRequest[] = "StrAutomaticRequest";
inline constexpr char Active[] = "StrActive";
inline constexpr char Normal[] = "StrNormal";
inline constexpr char Pending[] = "StrPending";
inline constexpr char Createdbysystem[] = "StrCreatedbysystem";
inline constexpr char Workorderisalreadyopen[] = "StrWorkorderisalreadyopen";
// Workorderwillbecreated2 and Workorderwillbecreated are separate catalogue entries with their own
// texts; merging them would drop one of the texts.
inline constexpr char Workorderwillbecreated2[] = "StrWorkorderwillbecreated2";
inline constexpr char Workorderwillbecreated[] = "StrWorkorderwillbecreated";
inline constexpr char AutomaticRequestswillbeRenewed[] = "StrAutomaticRequestswillbeRenewed";
inline constexpr char Thisrecordwillbedeleted[] = "StrThisrecordwillbedeleted";
inline constexpr char SelectDirectory[] = "StrSelectDirectory";
inline constexpr char UserNameTooLong[] = "StrUserNameTooLong";
inline constexpr char UserExists[] = "StrUserExists";
inline constexpr char NewUserNeedsPassword[] = "StrNewUserNeedsPassword";
inline constexpr char AdminCannotBeRenamed[] = "StrAdminCannotBeRenamed";
inline constexpr char CloseWithoutChanges[] = "StrCloseWithoutChanges";

// The sign-in dialog's own keys (its catalogue also holds the six area keys).
inline constexpr char Title[] = "StrTitle";
inline constexpr char PasswordWrong[] = "StrPasswordWrong";

} // namespace kelmora::i18n::key
