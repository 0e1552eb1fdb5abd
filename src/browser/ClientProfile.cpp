#include "browser/ClientProfile.h"

#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>

QWebEngineProfile* ClientProfile() {
    static QWebEngineProfile* profile = [] {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vexlin";
        QDir().mkpath(folder);
        // No parent: pages may still be going when the toolkit goes.
        auto* made = new QWebEngineProfile("vexlin");
        made->setPersistentStoragePath(folder);
        made->setCachePath(folder + "/cache");
        made->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        return made;
    }();
    return profile;
}
