// A down cast asked at every run of a statement (a cursor as the local
// cursor it always is, a table's data as the temporary table's it is for
// a result table): answered by the object's exact type where that is the
// type asked for, which is one comparison, and by dynamic_cast otherwise,
// which walks the class tree. The answer is dynamic_cast's either way.
#pragma once

#include <typeinfo>

namespace voz {

template <typename Derived, typename Base>
Derived* ExactOrDynamicCast(Base* Object) {
    if (!Object) return nullptr;
    if (typeid(*Object) == typeid(Derived)) return static_cast<Derived*>(Object);
    return dynamic_cast<Derived*>(Object);
}

}  // namespace voz
