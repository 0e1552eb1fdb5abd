#include "browser/ClientProfile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebEngineProfile>

QWebEngineProfile* ClientProfile() {
    static QWebEngineProfile* profile = [] {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vexlin";
        QDir().mkpath(folder);
        // Cookies that keep a login for 30 days are the player's alone, also
        // where an earlier version made the folder readable by others.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // No parent: pages may still be going when the toolkit goes.
        auto* made = new QWebEngineProfile("vexlin");
        made->setPersistentStoragePath(folder);
        made->setCachePath(folder + "/cache");
        made->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        return made;
    }();
    return profile;
}
