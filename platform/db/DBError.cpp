/*
 * Raises EDatabaseError, prefixing the message with the component's name, converted to UTF-8, and
 * a colon when that name is non-empty.
 */
#include "platform/db/DBError.h"

namespace db {

void DatabaseError(const std::string& message, const TComponent* Component) {
    if (Component != nullptr && !Component->Name().empty())
        throw EDatabaseError(rtl::CodePageToUTF8(Component->Name()) + ": " + message);
    throw EDatabaseError(message);
}

}  // namespace db
