/*
 * Answers Qt's request for a platform by name, giving null for another name or when the
 * surfaceless display did not open.
 */
#include "SurfacelessPlugin.h"

#include "HeadlessGl.h"
#include "SurfacelessIntegration.h"

#include <memory>

QPlatformIntegration* SurfacelessPlugin::create(const QString& key, const QStringList&)
{
    if (key.compare(QLatin1String(HeadlessGl::kPlatformName), Qt::CaseInsensitive) != 0)
        return nullptr;
    auto integration = std::make_unique<SurfacelessIntegration>();
    return integration->isUsable() ? integration.release() : nullptr;
}
