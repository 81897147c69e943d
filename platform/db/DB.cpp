/*
 * Throws EDatabaseError carrying the message unchanged, with no component-name prefix.
 */
#include "platform/db/DB.h"

namespace db {

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

}  // namespace db
