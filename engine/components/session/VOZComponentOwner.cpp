#include "engine/components/session/VOZComponentOwner.h"

#include <algorithm>

namespace voz {

TVOZComponentOwner::~TVOZComponentOwner() {
    FDestroying = true;
    while (!FComponents.empty()) Free(FComponents.back().get());
}

void TVOZComponentOwner::Insert(std::unique_ptr<db::TComponent> AComponent) {
    db::TComponent* Inserted = AComponent.get();
    FComponents.push_back(std::move(AComponent));
    Notify(Inserted, TOperation::opInsert);
}

void TVOZComponentOwner::Free(db::TComponent* AComponent) {
    auto It = std::find_if(FComponents.begin(), FComponents.end(),
                           [AComponent](const auto& C) { return C.get() == AComponent; });
    if (It == FComponents.end()) return;
    // Out of the list before it dies, so that nothing it does while going
    // finds it among its siblings.
    std::unique_ptr<db::TComponent> Going = std::move(*It);
    FComponents.erase(It);
    Notify(Going.get(), TOperation::opRemove);
    Going.reset();
}

void TVOZComponentOwner::Notify(db::TComponent* AComponent, TOperation Operation) {
    // A copy: a notified component may free a sibling.
    std::vector<db::TComponent*> Others;
    for (const auto& C : FComponents)
        if (C.get() != AComponent) Others.push_back(C.get());
    for (db::TComponent* C : Others) {
        bool StillHere = std::any_of(FComponents.begin(), FComponents.end(),
                                     [C](const auto& Held) { return Held.get() == C; });
        if (!StillHere) continue;
        if (auto* Notified = dynamic_cast<TVOZNotifiedComponent*>(C)) Notified->Notification(AComponent, Operation);
    }
}

}  // namespace voz
