// The base of the classes that interpret a page's bytes.
#pragma once

#include <cstdint>

#include "engine/storage/page/VOZPage.h"

namespace voz {

// Base of the classes that interpret a page's bytes; forwards to the page.
class TVOZPageController {
public:
    explicit TVOZPageController(TVOZPage* Page = nullptr) : LPage(Page) {}
    virtual ~TVOZPageController() = default;

    TVOZPage* Page() const { return LPage; }
    void SetPage(TVOZPage* Value) { LPage = Value; }
    int32_t PageNo() const { return LPage->PageNo(); }
    uint16_t PageSize() const { return LPage->PageSize(); }
    uint8_t* PageBuffer() const { return LPage->PageBuffer(); }
    bool OwnBuffer() const { return LPage->OwnBuffer(); }
    bool IsDirty() const { return LPage->IsDirty(); }
    void SetIsDirty(bool Value) { LPage->SetIsDirty(Value); }
    int32_t UseCount() const { return LPage->UseCount(); }
    TVOZPageManager* PageManager() const { return LPage->PageManager(); }
    uint8_t* PageData() const { return LPage->PageData(); }
    uint16_t PageDataSize() const { return LPage->PageDataSize(); }
    void EnlargePageBuffer(int32_t NewSize) { LPage->EnlargePageBuffer(NewSize); }

protected:
    TVOZPage* LPage;
};

}  // namespace voz
