// The credit of the thin database layer over SQLite that the data stores use. The layer itself sits below the
// credits table, so the foundation's start-up registers its entry.
#pragma once

// Registers "SQLiteTable3" (numbers 1 and 5); a second call changes nothing.
void RegisterSQLiteTable3Credit();
