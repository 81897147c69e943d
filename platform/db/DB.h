// The data-access framework: data sets, fields, definitions, data links.
// This header names every part; include it, or the part's own header.
#pragma once

#include "platform/db/BlobField.h"
#include "platform/db/BytesStream.h"
#include "platform/db/Component.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DBTypes.h"
#include "platform/db/DBUtils.h"
#include "platform/db/DBVariants.h"
#include "platform/db/DataLink.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/FieldDataLink.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/FieldType.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/Fields.h"
#include "platform/db/IndexDefs.h"
#include "platform/db/MasterDataLink.h"
#include "platform/db/Params.h"
