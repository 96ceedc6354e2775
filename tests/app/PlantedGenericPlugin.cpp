// A generic plugin of the windowing library that a hostile user plants
// where root's run might look for plugins: loaded, it leaves "loaded" (the
// ids it ran with) beside itself, which the tests look for.
#include <QGenericPlugin>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

__attribute__((constructor)) void markLoaded() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&markLoaded), &info) || !info.dli_fname) return;
    std::string marker = info.dli_fname;
    marker = marker.substr(0, marker.rfind('/') + 1) + "loaded";
    if (FILE* f = std::fopen(marker.c_str(), "w")) {
        std::fprintf(f, "uid %u euid %u\n", ::getuid(), ::geteuid());
        std::fclose(f);
    }
}

}  // namespace

class PlantedGenericPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "PlantedGenericPlugin.json")

public:
    QObject* create(const QString&, const QString&) override { return nullptr; }
};

#include "PlantedGenericPlugin.moc"
