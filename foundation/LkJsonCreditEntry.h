// The credit of the JSON library (the program itself contains no JSON code).
#pragma once

void RegisterLkJsonCredit();
