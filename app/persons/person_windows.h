#pragma once
// The persons' windows: the person list (BROWSEPERSON) with the person form
// (UPDATEPERSON), the alias window (SALIAS), the manual merge (PMERGE) and
// the duplicate merge (DUPMAIL, DUPLICATES). Each shows what its logic in
// app/persons says and forwards what the user does to it.
namespace vm::persons {

// Registers the procedures that the dispatcher starts (codes 8 and 10).
void registerPersonWindows();

}  // namespace vm::persons
