// MIMETOBIN: Base64 text to BLOB bytes.
#include "engine/foundation/VOZCryptUtil.h"
#include "engine/sql/expr/VOZExprNodeDates.h"

namespace voz {

TVOZExprNodeBlob::TVOZExprNodeBlob(TVOZExprNodePtr Node) : TVOZExprNode(doMIMETOBIN, std::move(Node), false, false) {}

// Every read decodes again from the child's current value, so the result follows the row being
// evaluated.
TVOZVariant& TVOZExprNodeBlob::GetDataValue() {
    MimeToBin();
    return *FValue;
}

void TVOZExprNodeBlob::MimeToBin() {
    const TVOZVariant& text = Child(0)->GetDataValue();
    // A NULL text leaves the box cleared as a BLOB and skips decoding.
    if (text.IsNull()) {
        FValue->Clear(bftBlob);
        return;
    }
    const std::string mime = text.GetDataAsAnsiString();
    // The decoded bytes may contain zeros, so their length is passed on explicitly rather than
    // read as a C string.
    std::string bytes = TStringFormat_MIME64::ToStr(mime.data(), static_cast<int32_t>(mime.size()));
    FValue->SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true);
}

}  // namespace voz
