// Start-up and exit of the foundation's process-wide state.
#include "foundation/FoundationUnits.h"

#include "foundation/LkJsonCreditEntry.h"
#include "foundation/NativeApiLoader.h"
#include "foundation/SQLiteTable3CreditEntry.h"
#include "foundation/ShareDenyNoneSetup.h"
#include "foundation/Velmor.Console.Help.h"
#include "foundation/Velmor.Debug.Consts.h"
#include "foundation/Velmor.Debug.h"
#include "foundation/Velmor.Licenses.Credits.h"
#include "foundation/Velmor.Windows.UI.Windows7.h"
#include "foundation/Velmor.Windows.UI.XP.h"
#include "foundation/Velmor.Windows.h"

// Each unit is set up once, in this order; the two credit entries are registered after every unit
// has started.
void InitializeFoundationUnits() {
  InitializeConsoleHelpUnit();
  InitializeDebugConstsUnit();
  InitializeDebugUnit();
  InitializeWindowsUnit();
  InitializeShareDenyNoneSetup();
  InitializeNativeApiLoader();
  InitializeWindowsUIXPUnit();
  InitializeWindowsUIWindows7Unit();
  RegisterSQLiteTable3Credit();
  RegisterLkJsonCredit();
}

// The units that have an exit step are finished in the reverse of their start-up order, with the
// credits cleared first.
void FinalizeFoundationUnits() {
  ClearCredits();
  FinalizeWindowsUIWindows7Unit();
  FinalizeDebugUnit();
  FinalizeDebugConstsUnit();
  FinalizeConsoleHelpUnit();
}
