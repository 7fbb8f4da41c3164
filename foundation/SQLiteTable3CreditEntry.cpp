// The credit of the SQLite database layer.
#include "foundation/SQLiteTable3CreditEntry.h"

#include "foundation/Velmor.Licenses.Credits.h"

void RegisterSQLiteTable3Credit() {
  RegisterCredit("SQLiteTable3", "SQLiteTable3: a thin database and result-table layer over SQLite, by its authors",
                 "https://www.sqlite.org/", 5, 1);
}
