#pragma once

#include <QString>

// The notification an editor posts on the default centre after every change
// of its transfer function, with itself as the object: the documents rebuild
// their colour tables from it.
inline QString transferFunctionChangedNotification()
{
    return QStringLiteral("TransferFunctionChanged");
}
