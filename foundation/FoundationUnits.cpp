// Start-up and exit of the foundation's process-wide state.
#include "foundation/FoundationUnits.h"

#include "foundation/LkJsonCreditEntry.h"
#include "foundation/Velmor.Console.Help.h"
#include "foundation/Velmor.Debug.Consts.h"
#include "foundation/Velmor.Debug.h"
#include "foundation/Velmor.Licenses.Credits.h"
#include "foundation/Velmor.Windows.h"

void InitializeFoundationUnits() {
  InitializeConsoleHelpUnit();
  InitializeDebugConstsUnit();
  InitializeDebugUnit();
  InitializeWindowsUnit();
  RegisterLkJsonCredit();
}

void FinalizeFoundationUnits() {
  ClearCredits();
  FinalizeDebugUnit();
  FinalizeDebugConstsUnit();
  FinalizeConsoleHelpUnit();
}
