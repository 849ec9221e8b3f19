#pragma once

#include <QDateTime>
#include <QString>

// The lookup functions of the main window's module: each opens its pick
// list modally over the main window and returns the key chosen, an empty
// text (or 0) when the list was closed without a choice. Database errors
// while the list opens reach the caller.

// The date picker: the day shown when it closed (today when untouched).
QDateTime SelectDate();
QString SelectUser();
QString SelectRequestType();
QString SelectBreakdownCode();
QString SelectRequestBy();
QString SelectEquipment(const QString& equipmentCode);
QString SelectEquipmentType();
QString SelectSparePart(const QString& partCode);
QString SelectOperation(const QString& operationCode);
int SelectMandatoryRequest(int requestID);
int SelectWorkOrder();
QString SelectWOType();
int SelectAutomaticRequest(int requestID);
QString SelectMaintenancePlan(const QString& planCode);
QString SelectManufacturer();
QString SelectDepartment();
QString SelectLocation();
QString SelectServiceman();
