#pragma once

#include <qpa/qplatformintegrationplugin.h>

// The surfaceless platform as a static Qt platform plugin, under the name
// HeadlessGl::kPlatformName; linked into quenfar-cli only, so no other
// program can pick it.
class SurfacelessPlugin : public QPlatformIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformIntegrationFactoryInterface_iid FILE "surfaceless.json")
public:
    QPlatformIntegration* create(const QString& key, const QStringList& parameters) override;
};
