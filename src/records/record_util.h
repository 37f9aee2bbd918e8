// Helpers shared by the record serialisers.
#pragma once

#include <zodedado/g_action.h>

#include <functional>

// A new copy of action made by the copy constructor of its own class, or null for null or for a class
// other than the five action kinds.
G_Action* CloneAction(const G_Action* action);

// A new default action of the class that type names (Goto for anything else).
G_Action* NewAction(G_Action::ActionType type);

// Calls each(array, index) for every element of the array member key, in order, asking the size again
// after each element. A missing member, or one that is not an array, calls nothing: the record's array
// keeps what it holds.
void ForEachElement(const NQJson& json, const char* key, const std::function<void(const NQJson&, int)>& each);
