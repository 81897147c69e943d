// The expression engine: expression nodes and the expression object that
// owns a tree of them. The one include for code outside engine/sql/expr.
//
//   expr/VOZExprNode.h   TVOZExprNode and the node classes (constants,
//                        columns, system values, Boolean, comparison)
//   expr/VOZExprNodeFunctions.h  arithmetic and string-function nodes
//   expr/VOZExpression.h TVOZSQLExpression (the documented TVOZExpression:
//                        the storage engine's interface bears that name),
//                        the grammar seam, the storage engine's services
#pragma once

#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"
#include "engine/sql/expr/VOZExpression.h"
