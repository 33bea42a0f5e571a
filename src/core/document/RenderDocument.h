#pragma once

class TransferFunction;
struct SettingsSet;

// What the render view reads through its document reference: the current
// settings and the two transfer functions. Read at the moment of use, never
// copied.
class RenderDocument {
public:
    virtual ~RenderDocument() = default;
    virtual const SettingsSet& settings() const = 0;
    virtual const TransferFunction& transferFunction2DView() const = 0;
    virtual const TransferFunction& transferFunction3DView() const = 0;
};
