// Pages filled with one byte throughout: the storage tests tell a page's
// version by its fill, and a torn or mixed page by a fill that varies.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"

namespace voz_filled_pages {

// A new page of the session, every data byte Fill; its number.
inline int32_t AddFilled(voz::TVOZDiskPageManager& m, int32_t Session, uint8_t Fill) {
    voz::TVOZPageHandle p = m.AddPage(Session, voz::ptTableRecord);
    std::memset(p->PageData(), Fill, m.PageDataSize());
    return p->PageNo();
}

// The session's copy of page PageNo, every data byte Fill, marked changed.
inline void ChangeFilled(voz::TVOZDiskPageManager& m, int32_t Session, int32_t PageNo, uint8_t Fill) {
    voz::TVOZPageHandle p = m.GetPage(Session, PageNo, voz::ptTableRecord, true);
    std::memset(p->PageData(), Fill, m.PageDataSize());
    p->SetIsDirty(true);
}

// The page's fill, or -1 when its bytes differ.
inline int ReadFill(voz::TVOZDiskPageManager& m, int32_t PageNo) {
    voz::TVOZPageHandle p = m.GetPage(voz::SYSTEM_SESSION_ID, PageNo, voz::ptAnyPage, true);
    for (int i = 1; i < m.PageDataSize(); ++i)
        if (p->PageData()[i] != p->PageData()[0]) return -1;
    return p->PageData()[0];
}

}  // namespace voz_filled_pages
