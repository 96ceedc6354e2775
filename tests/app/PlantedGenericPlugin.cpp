// A generic plugin of the windowing library that a hostile user plants
// where root's run might look for plugins: loaded, it leaves "loaded" (the
// ids it ran with) beside itself, which the tests look for.
#include <QGenericPlugin>

#include "app/PlantedMark.h"

namespace {

__attribute__((constructor)) void markLoaded() { markLoadedBesideItself(); }

}  // namespace

class PlantedGenericPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "PlantedGenericPlugin.json")

public:
    QObject* create(const QString&, const QString&) override { return nullptr; }
};

#include "PlantedGenericPlugin.moc"
