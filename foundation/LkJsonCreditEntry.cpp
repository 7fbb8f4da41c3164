// The credit of the JSON library.
#include "foundation/LkJsonCreditEntry.h"

#include "foundation/Velmor.Licenses.Credits.h"

void RegisterLkJsonCredit() {
  RegisterCredit("uLkJSON", "uLkJSON: JSON reader and writer for Pascal, by its authors",
                 "https://sourceforge.net/projects/lkjson/", 0, 0);
}
