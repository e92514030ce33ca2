#pragma once
// Helpers on the values that come from and go to the server (private to the data-access layer):
// which Qt types hold numbers, and the date texts a stored field may hold.
#include <QDate>
#include <QString>

namespace platform::db::detail {

bool isNumericType(int typeId);
bool isIntegerType(int typeId);
QDate parseDateText(const QString& text);

}  // namespace platform::db::detail
