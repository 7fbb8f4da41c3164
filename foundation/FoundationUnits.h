// Start-up and exit of the foundation's process-wide state, in the order the units depend on
// each other: the option registry, the debug targets and logger, the operating-system record, the
// sharing of files, the native functions and the credits. The program calls the first before anything else and the second last.
#pragma once

void InitializeFoundationUnits();
void FinalizeFoundationUnits();
