/*
 * Makes the base editor with its cantChangeOpacity argument fixed to true.
 */
#include "TransferFunctionViewRestricted.h"

// defaultSize() is static, so it can be called before the base exists.
TransferFunctionViewRestricted::TransferFunctionViewRestricted(QWidget* parent)
    : TransferFunctionView(defaultSize(), true, parent)
{
}

TransferFunctionViewRestricted::TransferFunctionViewRestricted(QSize size, QWidget* parent)
    : TransferFunctionView(size, true, parent)
{
}
