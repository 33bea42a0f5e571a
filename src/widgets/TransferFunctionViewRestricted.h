#pragma once

#include "TransferFunctionView.h"

// The editor whose heights stay at half its height: its default and
// inserted points get trunc(0.5 × H) and drags never change y, so only the
// colours along the range can be edited.
class TransferFunctionViewRestricted : public TransferFunctionView {
    Q_OBJECT

public:
    explicit TransferFunctionViewRestricted(QWidget* parent = nullptr);
    explicit TransferFunctionViewRestricted(QSize size, QWidget* parent = nullptr);
};
