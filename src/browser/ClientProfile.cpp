#include "browser/detail/ClientProfile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include "browser/detail/PageDoors.h"
#include "browser/detail/SiteGuard.h"

QWebEngineProfile* ClientProfile() {
    static QWebEngineProfile* profile = [] {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vexlin";
        QDir().mkpath(folder);
        // Cookies that keep a login for 30 days are the player's alone, also
        // where an earlier version made the folder readable by others.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The client speaks Chinese, and so does the engine: its own pages
        // (errors) and what it asks the servers for. The engine takes its
        // language from the default locale when it starts, with this profile.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        // No parent: pages may still be going when the toolkit goes.
        auto* made = new QWebEngineProfile("vexlin");
        made->setHttpAcceptLanguage("zh-CN,zh;q=0.9");
        made->setPersistentStoragePath(folder);
        made->setCachePath(folder + "/cache");
        made->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        made->setUrlRequestInterceptor(new SiteGuard(made));
        RefuseDownloads(*made);
        return made;
    }();
    return profile;
}
