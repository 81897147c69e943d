// The owner of components: what a form or data module is to the session,
// database and data-set components placed on it.
//
// The owner holds its components and frees them, last first, when it goes.
// It tells the components it holds when one of them joins or leaves
// (Notification), which is how an automatically named session passes its
// name to the database components and data sets beside it. Components are
// named for messages only; a component without owner is held by whoever
// made it (an ownerless session by the session list).
//
// Used on the program's one thread; takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/db/Component.h"

namespace voz {

enum class TOperation { opInsert, opRemove };

// A component that wants to hear about its siblings joining and leaving.
class TVOZNotifiedComponent {
public:
    virtual ~TVOZNotifiedComponent() = default;
    virtual void Notification(db::TComponent* AComponent, TOperation Operation) = 0;
};

class TVOZComponentOwner {
public:
    // Designing: the owner is being edited in a form designer (never in the
    // program).
    explicit TVOZComponentOwner(bool Designing = false) : FDesigning(Designing) {}
    TVOZComponentOwner(const TVOZComponentOwner&) = delete;
    TVOZComponentOwner& operator=(const TVOZComponentOwner&) = delete;
    // Frees the components, last first.
    virtual ~TVOZComponentOwner();

    // A new component made with this owner as its first argument, held here.
    template <class T, class... Args>
    T* Make(Args&&... args) {
        auto Made = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* Result = Made.get();
        Insert(std::move(Made));
        return Result;
    }
    // Takes the component over and tells the others (opInsert).
    void Insert(std::unique_ptr<db::TComponent> AComponent);
    // Tells the others (opRemove) and frees it; nothing for one not held here.
    void Free(db::TComponent* AComponent);

    int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
    db::TComponent* Component(int32_t Index) const { return FComponents.at(static_cast<size_t>(Index)).get(); }
    bool Designing() const { return FDesigning; }
    bool Destroying() const { return FDestroying; }

private:
    void Notify(db::TComponent* AComponent, TOperation Operation);

    std::vector<std::unique_ptr<db::TComponent>> FComponents;
    bool FDesigning;
    bool FDestroying = false;
};

}  // namespace voz
